#pragma once

#include "TempFolder.h"
#include "engine/data/DM1U.h"
#include "gui/formats/FmSelectU.h"
#include "gui/shell/FmMainU.h"
#include "support/ScriptedDesktop.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The program started on a demo working folder made by the working-folder tool, with a scripted desktop.
class AppFixture : public ::testing::Test {
protected:
    TempFolder folder;
    std::unique_ptr<ScopedScriptedDesktop> ui;

    void SetUp() override;
    void TearDown() override;

    // A control of a window by its name.
    template <class W> static W* control(QWidget* window, const char* name) {
        W* w = window->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            throw std::runtime_error(std::string("no control ") + name);
        return w;
    }
    template <class W> static W* main(const char* name) { return control<W>(MainFm, name); }
    template <class W> static W* dialog(const char* name) { return control<W>(FmSelectK, name); }

    // Types text into a widget one key at a time, as the clerk does (Cyrillic included).
    static void type(QWidget* w, const QString& text);
    static void doubleClickListRow(int row);
    static void doubleClickListEmptyArea();

    // Runs the action as soon as the next modal dialog's event loop starts.
    static void whenModal(std::function<void()> action);
    // Presses "Выбор..." and, inside the dialog, runs the action (which picks or closes).
    void chooseCounterparty(std::function<void()> inDialog);
    // Presses "Выбор...", fills the list, types the name and double-clicks the selected row.
    void pickCounterparty(const QString& name);

    // One statement on a store; the first column of the first row as text.
    static QString scalar(Store store, const QString& statement);
    static void exec(Store store, const QString& statement);

    bool startTabVisible() const;
};
