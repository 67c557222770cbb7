# The end-to-end cases written once for both programs, over the session of
# each (session.py): the Linux build runs them in Xvfb, the Windows builds
# under wine (tests/wine).
set(LEDBLINKER_E2E_CASES test_window test_failures test_library_box test_tick_grid)
