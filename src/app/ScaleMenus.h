// SPDX-License-Identifier: GPL-3.0-or-later
// The fifteen items of the two scale menus, in menu order: which of the window's items each is,
// its caption, the code it sets, the family of that code and its handler. The menus are built
// from these tables, and each handler finds its code here.
#pragma once

#include "app/Form1.h"
#include "dsp/ScaleCodes.h"

#include <algorithm>
#include <array>
#include <cstdint>

struct ScaleMenuItem {
    QAction* TForm1::*Item;
    const char* Caption;
    std::int32_t Code;
    ScaleFamily Family;
    void (TForm1::*Handler)(QObject*);
};

// "x2 linear" is checked at start, matching the initial VScale of 2.
inline constexpr std::array<ScaleMenuItem, 11> VerticalScaleItems = {{
    {&TForm1::x1linear1, "x1 linear", 1, ScaleFamily::Linear, &TForm1::x1linear1Click},
    {&TForm1::x2linear1, "x2 linear", 2, ScaleFamily::Linear, &TForm1::x2linear1Click},
    {&TForm1::x4linear1, "x4 linear", 4, ScaleFamily::Linear, &TForm1::x4linear1Click},
    {&TForm1::x8linear1, "x8 linear", 8, ScaleFamily::Linear, &TForm1::x8linear1Click},
    {&TForm1::x16linear1, "x16 linear", 16, ScaleFamily::Linear, &TForm1::x16linear1Click},
    {&TForm1::x32linear1, "x32 linear", 32, ScaleFamily::Linear, &TForm1::x32linear1Click},
    {&TForm1::squarerootcompressed1, "square-root compressed", -2, ScaleFamily::SquareRoot,
     &TForm1::squarerootcompressed1Click},
    {&TForm1::N100dBlogarithmic1, "100dB logarithmic", 100, ScaleFamily::Logarithmic,
     &TForm1::N100dBlogarithmic1Click},
    {&TForm1::N130dBlogarithmic1, "130dB logarithmic", 130, ScaleFamily::Logarithmic,
     &TForm1::N130dBlogarithmic1Click},
    {&TForm1::Aweighted70dB1, "A-weighted 70dB (dB HL)", 70, ScaleFamily::HearingLevel,
     &TForm1::Aweighted70dB1Click},
    {&TForm1::Aweighted120dB1, "A-weighted 120dB  (dB HL)", 120, ScaleFamily::HearingLevel,
     &TForm1::Aweighted120dB1Click},
}};

// "Normal" is checked at start, matching the initial HScale of 1.
inline constexpr std::array<ScaleMenuItem, 4> HorizontalScaleItems = {{
    {&TForm1::HNormal1, "Normal", 1, ScaleFamily::Linear, &TForm1::HNormal1Click},
    {&TForm1::HCompressedx21, "Compressed x2", 2, ScaleFamily::Linear,
     &TForm1::HCompressedx21Click},
    {&TForm1::HCompressedx31, "Compressed x3", 3, ScaleFamily::Linear,
     &TForm1::HCompressedx31Click},
    {&TForm1::HLogarithmic1, "Logarithmic", -1, ScaleFamily::Logarithmic,
     &TForm1::HLogarithmic1Click},
}};

// The menus hold every code, in order.
static_assert(std::ranges::equal(VerticalScaleItems, VerticalScaleCodes, {}, &ScaleMenuItem::Code));
static_assert(std::ranges::equal(HorizontalScaleItems, HorizontalScaleCodes, {},
                                 &ScaleMenuItem::Code));

// The family named beside each item is the one the code tests give its code.
static_assert(std::ranges::all_of(VerticalScaleItems, [](const ScaleMenuItem& i) {
    return i.Family == VerticalFamily(i.Code);
}));
static_assert(std::ranges::all_of(HorizontalScaleItems, [](const ScaleMenuItem& i) {
    return i.Family == HorizontalFamily(i.Code);
}));

// The code of item in items; an item missing from the table does not compile.
template <std::size_t N>
consteval std::int32_t ScaleCode(const std::array<ScaleMenuItem, N>& items,
                                 QAction* TForm1::*item) {
    const auto found = std::ranges::find(items, item, &ScaleMenuItem::Item);
    if (found == items.end())
        throw "not an item of this menu";
    return found->Code;
}
