#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>

class TerminalViewModel;

// What a pane needs to show its session's assistant views, made by the
// window for one session's controller. The pane shows each one while the
// controller's flag says so and clears the flag when the view is closed;
// any maker may be empty (that view is then never shown).
struct AssistantPaneSupport
{
    using DialogMaker = std::function<QDialog*(TerminalViewModel& viewModel, QWidget* window)>;

    // While isAIInputSheetVisible: a sheet shown window-modal over `window`.
    DialogMaker makeCommandSheet;
    // While isAIPopoverVisible: a sheet shown window-modal over `window`.
    DialogMaker makeSelectionPopover;
    // While isShowingSafetyAlert: an alert shown window-modal over `window`;
    // closed other than by its own answer, the pending command is cancelled.
    DialogMaker makeSafetyAlert;
    // While isSuggestionChipsVisible: a row placed at the bottom of the pane.
    std::function<QWidget*(TerminalViewModel& viewModel, QWidget* parent)> makeSuggestionChips;
};
