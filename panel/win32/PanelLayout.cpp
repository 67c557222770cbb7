#include "panel/win32/PanelLayout.h"

#include "panel/Presenter.h"
#include "panel/ShownLine.h"
#include "trace/TraceFormat.h"
#include "win32/WideText.h"

#include <algorithm>

namespace panel {

using win32::widen;

namespace {

int textHeight(HDC dc, HFONT font) {
    SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

} // namespace

PanelLayout::PanelLayout() {
    cardTop_.fill(-1);
    cellX_.fill(-1);
}

int PanelLayout::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

int PanelLayout::textWidth(HDC dc, HFONT font, const std::wstring& text) const {
    SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

void PanelLayout::measure(HDC dc, unsigned dpi, const Fonts& fonts, const std::wstring& trace) {
    dpi_ = dpi;
    fonts_ = fonts;
    marginX_ = scaled(Layout::MarginX);
    marginY_ = scaled(Layout::MarginY);
    lamp_ = scaled(Layout::LampSize);
    titleWidth_ = std::max(
        textWidth(dc, fonts.bold, widen(Presenter::portTitle(0))) + scaled(Layout::TitleSpace),
        textWidth(dc, fonts.bold, widen(Presenter::portTitle(DeviceModel::Ports - 1))));
    cellWidth_ = std::max(lamp_, textWidth(dc, fonts.noSink, widen(sinkText(-1))));
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
            cellWidth_ = std::max(cellWidth_,
                                  textWidth(dc, fonts.bold, widen(Presenter::lineName(port, bit))));
        }
    }
    for (int level = 0; level <= trace::MaxSinkLevel; ++level) {
        cellWidth_ = std::max(cellWidth_, textWidth(dc, fonts.sink, widen(sinkText(level))));
    }
    nameHeight_ = textHeight(dc, fonts.bold);
    sinkHeight_ = std::max(textHeight(dc, fonts.sink), textHeight(dc, fonts.noSink));
    textHeight_ = textHeight(dc, fonts.text);
    labelWidth_ = 0;
    for (const std::string_view label : Presenter::RowLabels) {
        labelWidth_ = std::max(labelWidth_, textWidth(dc, fonts.text, widen(label)));
    }
    progressWidth_ = textWidth(dc, fonts.text, widen(Presenter::WidestProgress)) +
                     scaled(Layout::ProgressPadding);
    int widest = textWidth(dc, fonts.text, widen(Presenter::WidestCall));
    for (const std::string_view state : Presenter::StateNames) {
        widest = std::max(widest, textWidth(dc, fonts.text, widen(state)) +
                                      2 * scaled(Layout::BadgePaddingX));
    }
    for (const std::string& period : Presenter::widestPeriods()) {
        widest = std::max(widest, textWidth(dc, fonts.text, widen(period)));
    }
    valueWidth_ =
        std::max(widest, progressWidth_ + scaled(Layout::ProgressSpacing) +
                             std::min(textWidth(dc, fonts.text, trace), scaled(Layout::PathWidth)));
}

// The shown cards one under the other, the rule, the rows.
SIZE PanelLayout::place(const Shown& shown) {
    int width = 0;
    int y = marginY_;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        int x = titleWidth_;
        bool any = false;
        for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
            const auto line = static_cast<std::size_t>(DeviceModel::indexOf(port, bit));
            cellX_[line] = -1;
            if (shown.test(line)) {
                x += scaled(Layout::CellSpacing);
                cellX_[line] = x;
                x += cellWidth_;
                any = true;
            }
        }
        cardTop_[static_cast<std::size_t>(port)] = any ? y : -1;
        if (any) {
            width = std::max(width, 2 + 2 * scaled(Layout::CardPaddingX) + x);
            y += cardHeight() + scaled(Layout::CardSpacing);
        }
    }
    if (y == marginY_) {
        y += textHeight_ + scaled(Layout::CardSpacing); // the placeholder
    }
    rulesTop_ = y - scaled(Layout::CardSpacing) + scaled(Layout::SectionSpacing);
    width = std::max(width, labelWidth_ + scaled(Layout::LabelSpacing) + valueWidth_);
    client_ = {2 * marginX_ + width, 0};
    client_.cy = rowRect(static_cast<int>(RowCount) - 1).bottom + marginY_;
    return client_;
}

RECT PanelLayout::placeholderRect() const {
    return {marginX_, marginY_, client_.cx - marginX_, marginY_ + textHeight_};
}

RECT PanelLayout::ruleRect() const {
    return {marginX_, rulesTop_, client_.cx - marginX_, rulesTop_ + 2};
}

int PanelLayout::cardHeight() const {
    const int cell = lamp_ + 2 * scaled(Layout::TextGap) + nameHeight_ + sinkHeight_;
    return 2 + 2 * scaled(Layout::CardPaddingY) + std::max(cell, nameHeight_);
}

RECT PanelLayout::cardRect(int port) const {
    const int top = cardTop_[static_cast<std::size_t>(port)];
    if (top < 0) {
        return {};
    }
    return {marginX_, top, client_.cx - marginX_, top + cardHeight()};
}

RECT PanelLayout::titleRect(int port) const {
    const RECT card = cardRect(port);
    const int left = card.left + 1 + scaled(Layout::CardPaddingX);
    return {left, card.top, left + titleWidth_, card.bottom};
}

RECT PanelLayout::cellRect(std::size_t line) const {
    const RECT card = cardRect(static_cast<int>(line) / DeviceModel::BitsPerPort);
    if (cellX_[line] < 0 || card.bottom == 0) {
        return {};
    }
    const int left = card.left + 1 + scaled(Layout::CardPaddingX) + cellX_[line];
    const int top = card.top + 1 + scaled(Layout::CardPaddingY);
    return {left, top, left + cellWidth_, card.bottom - 1 - scaled(Layout::CardPaddingY)};
}

RECT PanelLayout::lampRect(std::size_t line) const {
    const RECT cell = cellRect(line);
    if (cell.right == 0) {
        return {};
    }
    const int left = cell.left + (cellWidth_ - lamp_) / 2;
    return {left, cell.top, left + lamp_, cell.top + lamp_};
}

RECT PanelLayout::nameRect(std::size_t line) const {
    const RECT cell = cellRect(line);
    const int top = cell.top + lamp_ + scaled(Layout::TextGap);
    return {cell.left, top, cell.right, top + nameHeight_};
}

RECT PanelLayout::sinkRect(std::size_t line) const {
    const RECT cell = cellRect(line);
    return {cell.left, cell.bottom - sinkHeight_, cell.right, cell.bottom};
}

RECT PanelLayout::labelRect(int row) const {
    const RECT value = rowRect(row);
    return {marginX_, value.top, value.left, value.bottom};
}

RECT PanelLayout::rowRect(int row) const {
    const int height = textHeight_ + 2 * scaled(Layout::BadgePaddingY);
    const int top = rulesTop_ + 2 + scaled(Layout::SectionSpacing) +
                    row * (height + scaled(Layout::RowSpacing));
    const int left = marginX_ + labelWidth_ + scaled(Layout::LabelSpacing);
    return {left, top, std::max(left, static_cast<int>(client_.cx) - marginX_), top + height};
}

RECT PanelLayout::badgeRect(HDC dc, const std::wstring& state) const {
    RECT badge = rowRect(static_cast<int>(Row::Device));
    badge.right =
        badge.left + textWidth(dc, fonts_.text, state) + 2 * scaled(Layout::BadgePaddingX);
    return badge;
}

RECT PanelLayout::progressRect() const {
    const RECT row = rowRect(static_cast<int>(Row::Trace));
    return {row.left, row.top, row.left + progressWidth_, row.bottom};
}

} // namespace panel
