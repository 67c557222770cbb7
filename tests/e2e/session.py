"""The session the cases written once for both programs run in: the Linux
program in Xvfb (xsession), or with LEDBLINKER_SESSION=wine the Windows
program under wine (tests/wine/winesession, on the module path). Each gives
SessionTest, the device library's file name (LIBRARY) and what the system's
loader says when it cannot find it (LIBRARY_NOT_FOUND)."""

import os

KIND = os.environ.get("LEDBLINKER_SESSION", "x")

if KIND == "x":
    from xsession import LIBRARY, LIBRARY_NOT_FOUND  # noqa: F401
    from xsession import XSessionTest as SessionTest  # noqa: F401
elif KIND == "wine":
    from winesession import LIBRARY, LIBRARY_NOT_FOUND  # noqa: F401
    from winesession import WineSessionTest as SessionTest  # noqa: F401
else:
    raise ImportError(f"LEDBLINKER_SESSION={KIND}: neither x nor wine")
