#pragma once

#include "editor/MarloEditor.h"

#include <gtest/gtest.h>

#include <vector>

// What holds for the window's cards in any state it shows: every card inside the window
// and apart from the others; every visible control of a card inside its margins (11 at the
// sides, 9 above and below a module's content, 8 around the flip button), below its
// module's title, over no other.
inline void expectCardsInPlace (MarloEditor& editor)
{
    const auto modules = editor.moduleCards();
    std::vector<juce::Component*> cards (modules.begin(), modules.end());
    cards.push_back (&editor.flipCard());
    for (size_t i = 0; i < cards.size(); ++i)
    {
        auto& card = *cards[i];
        const auto* module = i < modules.size() ? modules[i] : nullptr;
        SCOPED_TRACE (module != nullptr ? module->title.title : juce::String ("flip card"));
        EXPECT_TRUE (editor.getLocalBounds().contains (card.getBounds()));
        for (size_t j = i + 1; j < cards.size(); ++j)
            EXPECT_FALSE (card.getBounds().intersects (cards[j]->getBounds())) << "card " << j;

        // Inside the card's margins (11 at the sides, 9 above and below a module's
        // content, 8 around the flip button); a module's title above everything else.
        const auto inner = card.getLocalBounds().reduced (11, module != nullptr ? 9 : 8);
        std::vector<juce::Component*> shown;
        for (auto* c : card.getChildren())
            if (c->isVisible() && ! c->getBounds().isEmpty())
                shown.push_back (c);
        for (size_t a = 0; a < shown.size(); ++a)
        {
            const auto place = shown[a]->getBounds();
            EXPECT_TRUE (inner.contains (place)) << shown[a]->getName() << " at " << place.toString();
            if (module != nullptr && shown[a] != &module->title)
            {
                EXPECT_GE (place.getY(), module->title.getBottom()) << place.toString();
            }
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE (place.intersects (shown[b]->getBounds()))
                    << place.toString() << " overlaps " << shown[b]->getBounds().toString();
        }
    }
}
