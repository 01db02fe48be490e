#pragma once
// Scripted UI services for tests: records every box in order, answers confirmations from a queue,
// keeps a clock that only moves when the test moves it, counts pump calls and exit requests.
#include "platform/ui/ui_services.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sorvex::testkit {

class FakeUi : public ui::UiServices {
public:
    enum class Kind { Information, Error, Confirmation, Warning, ErrorOkCancel, InformationOkCancel };

    struct Box {
        Kind kind;
        std::string title;  // empty unless the caller gave one
        std::string text;
        bool operator==(const Box&) const = default;
    };

    // Starts at 2026-01-15 10:00:00 UTC.
    FakeUi();

    // Queues the answer of the next confirmation (true = Yes). A confirmation with no queued answer
    // fails the running test and is answered No.
    void answerNext(bool yes) { answers_.push_back(yes); }
    size_t pendingAnswers() const { return answers_.size(); }

    const std::vector<Box>& boxes() const { return boxes_; }
    // The texts of the boxes shown, in order (any kind).
    std::vector<std::string> texts() const;

    void setNow(ui::TimePoint now) { now_ = now; }
    void advance(std::chrono::system_clock::duration by) { now_ += by; }

    int pumpCalls() const { return pumpCalls_; }
    // Runs inside every processEvents() call: lets a test act while a long job is under way
    // (press a button, tick a timer).
    std::function<void()> onPump;

    int exitRequests() const { return exitRequests_; }
    // Of those, the ones for a program that failed (non-zero exit code).
    int failureExitRequests() const { return failureExitRequests_; }

    // Queues the answer of the next OK/Cancel error box (true = OK); unqueued ones answer OK.
    void answerNextErrorOkCancel(bool ok) { okCancelAnswers_.push_back(ok); }
    // Queues the path the next open-file or save-file choice returns ("" = cancelled); an unqueued
    // choice fails the running test and is cancelled. Every choice asked is kept, with its kind.
    void chooseNextFile(std::string path) { files_.push_back(std::move(path)); }
    struct FileAsked {
        FileChoice choice;
        bool save;
    };
    const std::vector<FileAsked>& filesAsked() const { return filesAsked_; }
    // Whether the wait cursor is shown now, and how often it was switched on.
    bool waitCursor() const { return waitCursor_; }
    int waitCursorShown() const { return waitCursorShown_; }
    void setWaitCursor(bool on) override {
        if (on && !waitCursor_) ++waitCursorShown_;
        waitCursor_ = on;
    }

    void processEvents() override;
    ui::TimePoint now() const override { return now_; }
    void requestExit() override { ++exitRequests_; }
    void requestFailureExit() override {
        ++exitRequests_;
        ++failureExitRequests_;
    }

protected:
    void showInformation(const std::string& title, const std::string& text) override;
    void showError(const std::string& text) override;
    bool askConfirmation(const std::string& text) override;
    void showWarning(const std::string& text) override;
    bool askErrorOkCancel(const std::string& text) override;
    void showInformationOkCancel(const std::string& text) override;
    std::string askFile(const FileChoice& choice, bool save) override;

private:
    std::vector<Box> boxes_;
    std::deque<bool> answers_;
    ui::TimePoint now_;
    int pumpCalls_ = 0;
    int exitRequests_ = 0;
    int failureExitRequests_ = 0;
    std::deque<bool> okCancelAnswers_;
    std::deque<std::string> files_;
    std::vector<FileAsked> filesAsked_;
    bool waitCursor_ = false;
    int waitCursorShown_ = 0;
};

}  // namespace sorvex::testkit
