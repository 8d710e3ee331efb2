/*
 * Checks the geometry of the card controls as plain rectangles, with no editor or window. Both
 * tests compute the window layout for a width, pass its cards to CardLayout::compute and inspect
 * the rectangles that come back. The first flattens them into one list of name, card and rectangle
 * and applies general rules to it. The second pins chosen rectangles to exact numbers, so a
 * deliberate layout change has to be made there too.
 */
#include "editor/CardLayout.h"

#include <gtest/gtest.h>

#include <vector>

using Rect = juce::Rectangle<int>;
using namespace EditorLayout;

namespace
{
// Holds a pointer to the field rather than a rectangle, so one list serves the result of any
// compute call, whichever width and view it was made for.
struct Place
{
    const char* name;
    Card card;
    Rect CardLayout::Rects::*member;
};

using R = CardLayout::Rects;
// Lists the fields of both views together. A field left out here is not checked by the overlap
// test, so a new control needs an entry.
const std::vector<Place>& places()
{
    static const std::vector<Place> list {
        { "click spark", declickCard, &R::clickSpark },
        { "sensitivity", declickCard, &R::declickSens },
        { "max reduce", declickCard, &R::declickReduce },
        { "hf focus", declickCard, &R::declickHf },
        { "listen delta", declickCard, &R::declickListen },
        { "clicks", declickCard, &R::clicksReadout },
        { "capture", denoiseCard, &R::capture },
        { "profile status", denoiseCard, &R::profileStatus },
        { "profile view", denoiseCard, &R::profileView },
        { "save", denoiseCard, &R::saveProfile },
        { "load", denoiseCard, &R::loadProfile },
        { "depth", denoiseCard, &R::depth },
        { "denoise readout", denoiseCard, &R::denoiseReadout },
        { "curve", toneEqCard, &R::curve },
        { "clean", toneEqCard, &R::clean },
        { "de-mud", toneEqCard, &R::deMud },
        { "presence", toneEqCard, &R::presence },
        { "air", toneEqCard, &R::air },
        { "hpf", toneEqCard, &R::hpf },
        { "de-mud cut", toneEqCard, &R::deMudDb },
        { "presence bar", toneEqCard, &R::presenceDb },
        { "air shelf", toneEqCard, &R::airDb },
        { "reset curve", toneEqCard, &R::resetCurve },
        { "lufs meter", levelCard, &R::lufsMeter },
        { "loudness", levelCard, &R::loudnessReadout },
        { "mode readout", levelCard, &R::modeReadout },
        { "target", levelCard, &R::target },
        { "density", levelCard, &R::density },
        { "attack", levelCard, &R::attack },
        { "release", levelCard, &R::release },
        { "gr meter", levelCard, &R::grMeter },
        { "gr readout", levelCard, &R::grReadout },
        { "male", deessCard, &R::male },
        { "female", deessCard, &R::female },
        { "pad", deessCard, &R::pad },
        { "amount", deessCard, &R::amount },
        { "freq", deessCard, &R::freq },
        { "width", deessCard, &R::width },
        { "listen s", deessCard, &R::listenS },
        { "deess readout", deessCard, &R::deessReadout },
        { "thresh", pauseCard, &R::gateThreshold },
        { "range", pauseCard, &R::gateRange },
        { "pause release", pauseCard, &R::gateRelease },
        { "pause readout", pauseCard, &R::pauseReadout },
        { "ceiling", outputCard, &R::ceiling },
        { "trim", outputCard, &R::trim },
        { "ceiling caption", outputCard, &R::ceilingCaption },
        { "peak caption", outputCard, &R::peakCaption },
        { "ceiling readout", outputCard, &R::ceilingReadout },
        { "peak readout", outputCard, &R::peakReadout },
        { "output meter", outputCard, &R::outputMeter },
        { "speed caption", outputCard, &R::speedCaption },
        { "limiter caption", outputCard, &R::limiterCaption },
        { "limiter readout", outputCard, &R::limiterReadout },
        { "limiter meter", outputCard, &R::limiterMeter },
        { "checklist", outputCard, &R::checklist },
    };
    return list;
}

// Reads each listed field out of r and keeps its card with it. The mode and speed buttons are
// arrays, which a pointer to a Rect field cannot name, so loops add them, labelled by index.
std::vector<std::pair<juce::String, std::pair<Card, Rect>>> allPlaces (const R& r)
{
    std::vector<std::pair<juce::String, std::pair<Card, Rect>>> out;
    for (const auto& p : places())
        out.push_back ({ p.name, { p.card, r.*(p.member) } });
    for (size_t i = 0; i < r.modeButtons.size(); ++i)
        out.push_back ({ "mode " + juce::String ((int) i), { levelCard, r.modeButtons[i] } });
    for (size_t i = 0; i < r.speedButtons.size(); ++i)
        out.push_back ({ "speed " + juce::String ((int) i), { outputCard, r.speedButtons[i] } });
    return out;
}
} // namespace

// Every size from the smallest to the largest window, both views: each control lies inside
// its card's content area and no two controls of a card overlap.
TEST (CardLayout, ControlsStayInsideTheirCardsWithoutOverlapAtEverySize)
{
    for (const int width : { 940, 1001, 1140, 1360, 1680 })
        for (const bool fine : { false, true })
        {
            const auto window = compute (width, heightForWidth (width), textScaleFor (width));
            const auto r = CardLayout::compute (window.cards, fine);
            const auto list = allPlaces (r);
            for (size_t i = 0; i < list.size(); ++i)
            {
                const auto& [name, where] = list[i];
                SCOPED_TRACE (juce::String (width) + (fine ? " fine " : " simple ") + name);
                const auto& [card, rect] = where;
                // Empty means no width or no height. Such a place has to be skipped, or the height
                // check below would fail it.
                if (rect.isEmpty())
                    continue;
                EXPECT_TRUE (moduleArea (card, window.cards[(size_t) card]).content.contains (rect)) << rect.toString();
                EXPECT_GE (rect.getHeight(), 10) << "too thin to read or hit";
                for (size_t j = i + 1; j < list.size(); ++j)
                {
                    if (list[j].second.first == card && ! list[j].second.second.isEmpty())
                    {
                        // Rectangles that merely touch do not intersect: one ending at x 60 beside
                        // one starting at x 60 passes.
                        EXPECT_FALSE (rect.intersects (list[j].second.second)) << "overlaps " << list[j].first;
                    }
                }
            }
        }
}

// The simple view's widgets sit where the window layout puts them, and a few places follow
// from the card formulas directly.
TEST (CardLayout, SimpleViewWidgetsAndRowsFollowTheCardFormulas)
{
    for (const int width : { 940, 1140, 1680 })
    {
        SCOPED_TRACE (width);
        const auto window = compute (width, heightForWidth (width), textScaleFor (width));
        const auto simple = CardLayout::compute (window.cards, false);
        // Two functions place the same widgets from the same cards; the comparisons below keep
        // them in step to the pixel.
        const auto widgets = simpleViewWidgets (window.cards);
        EXPECT_EQ (simple.clickSpark, widgets.clickSparkView);
        EXPECT_EQ (simple.profileView, widgets.noiseProfileView);
        EXPECT_EQ (simple.curve, widgets.eqCurveView);
        EXPECT_EQ (simple.lufsMeter, widgets.lufsMeter);
        EXPECT_EQ (simple.grMeter, widgets.levelGrMeter);
        EXPECT_EQ (simple.pad, widgets.deessPad);
        EXPECT_EQ (simple.outputMeter, widgets.outputMeter);
        EXPECT_EQ (simple.profileStatus, denoiseStatusLabel (window.cards[denoiseCard]));

        // Denoise: capture (iw - 6) / 2 wide at the content's top, 25 high; depth row 23 high
        // at the bottom with the readout 50 wide at its right after a 6 gap.
        const auto denoise = moduleArea (denoiseCard, window.cards[denoiseCard]).content;
        // With iw 206 the capture button is 100 wide and the depth bar 150, as the 56 taken off is
        // the readout plus its gap. An odd iw loses half a pixel to the integer division.
        const int iw = denoise.getWidth();
        EXPECT_EQ (simple.capture, Rect (denoise.getX(), denoise.getY(), (iw - 6) / 2, 25));
        EXPECT_EQ (simple.denoiseReadout, Rect (denoise.getRight() - 50, denoise.getBottom() - 23, 50, 23));
        EXPECT_EQ (simple.depth, Rect (denoise.getX(), denoise.getBottom() - 23, iw - 56, 23));

        // Output, fine-tune: the right column 38 wide, peak readout 16 at its bottom; the
        // ceiling bar 24 high across the left column (iw - 38 - 10).
        const auto fine = CardLayout::compute (window.cards, true);
        const auto output = moduleArea (outputCard, window.cards[outputCard]).content;
        EXPECT_EQ (fine.peakReadout, Rect (output.getRight() - 38, output.getBottom() - 16, 38, 16));
        // At 32 wide and starting 35 from the right edge, the meter has 3 free on either side
        // within the 38 column. The 20 taken from the height is the 16 of the readout plus 4
        // between them.
        EXPECT_EQ (fine.outputMeter, Rect (output.getRight() - 35, output.getY(), 32, output.getHeight() - 20));
        EXPECT_EQ (fine.ceiling, Rect (output.getX(), output.getY(), output.getWidth() - 48, 24));
        // The 48 is the column of 38 plus the gap of 10. With lw 201, bw is 193 / 3 = 64 with 1
        // left over, which is why the last button is checked by its right edge and not by its
        // width.
        const int lw = output.getWidth() - 48, bw = (lw - 8) / 3;
        EXPECT_EQ (fine.speedButtons[0].getWidth(), bw);
        EXPECT_EQ (fine.speedButtons[2].getRight(), output.getX() + lw) << "the last takes the rest";
        // The sum puts the buttons 81 below the content's top, starting with the 24 of the ceiling
        // bar. A change to the heights or gaps above them has to be repeated here.
        EXPECT_EQ (fine.speedButtons[0].getY(), output.getY() + 24 + 7 + 24 + 9 + 13 + 4);
    }
}
