#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <stdexcept>
#include <vector>

// Finding the window's controls wherever they sit (the cards hold theirs), with their
// places in the window's coordinates.
namespace EditorControls
{
inline void forEachInside (juce::Component& root, const std::function<void (juce::Component&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        visit (*child);
        forEachInside (*child, visit);
    }
}

// Where `c` sits in `root`'s coordinates.
inline juce::Rectangle<int> boundsIn (juce::Component& root, juce::Component& c)
{
    return root.getLocalArea (c.getParentComponent(), c.getBounds());
}

// `c` and every parent up to `root` are visible.
inline bool shownIn (juce::Component& root, juce::Component& c)
{
    for (auto* p = &c; p != nullptr && p != &root; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}

template <typename Widget>
Widget& find (juce::Component& root)
{
    Widget* found = nullptr;
    forEachInside (root, [&found] (juce::Component& c) {
        if (found == nullptr)
            found = dynamic_cast<Widget*> (&c);
    });
    if (found == nullptr)
        throw std::runtime_error ("no such widget in the window");
    return *found;
}

template <typename Widget>
std::vector<Widget*> findAll (juce::Component& root)
{
    std::vector<Widget*> all;
    forEachInside (root, [&all] (juce::Component& c) {
        if (auto* w = dynamic_cast<Widget*> (&c))
            all.push_back (w);
    });
    return all;
}
} // namespace EditorControls
