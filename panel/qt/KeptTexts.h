#pragma once

#include <QString>

#include <array>
#include <cstddef>

namespace panel {

// The texts of the last few keys, made once each: a blink's calls and the
// jitter of its period come back every tick, and making a text costs more
// than finding it.
template <typename Key, std::size_t Size = 8> class KeptTexts {
public:
    // The key's text, made by make() if it is not kept.
    template <typename Make> const QString& text(const Key& key, Make make) {
        for (const Kept& kept : kept_) {
            if (!kept.text.isNull() && kept.key == key) {
                return kept.text;
            }
        }
        Kept& kept = kept_[next_++ % Size];
        kept = {key, make()};
        return kept.text;
    }

private:
    struct Kept {
        Key key{};
        QString text;
    };
    std::array<Kept, Size> kept_{};
    std::size_t next_ = 0;
};

} // namespace panel
