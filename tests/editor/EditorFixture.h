#pragma once

#include "DesktopMouse.h"
#include "editor/MarloEditor.h"
#include "editor/MarloPlugin.h"
#include "support/TempUserHome.h"

#include <memory>
#include <stdexcept>

// A prepared processor with its editor, closed as a host closes it.
struct EditorFixture
{
    EditorFixture() { processor.prepareToPlay (48000.0, 512); }
    ~EditorFixture() { close(); }

    MarloEditor& open()
    {
        close();
        // As a host opens it: through createEditor, so the processor knows its editor.
        editor.reset (dynamic_cast<MarloEditor*> (processor.createEditorIfNeeded()));
        if (editor == nullptr)
            throw std::runtime_error ("createEditor did not return a MarloEditor");
        return *editor;
    }

    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    TempUserHome home;
    MarloPlugin processor; // the plug-in as a host loads it, with its window
    std::unique_ptr<MarloEditor> editor;
};

// The editor in a window of its own on the desktop, for real mouse input (a display is
// needed: check DesktopMouse::displayWithWindowManagerAtoms() first).
struct EditorOnDesktop
{
    EditorFixture fixture;
    MarloEditor& editor = fixture.open();
    DesktopMouse::OnDesktop desktop { editor };
};
