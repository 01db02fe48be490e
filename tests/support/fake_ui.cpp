/*
 * Implements FakeUi's recording side. Each message-box call appends a Box of its kind to boxes_,
 * and each question pops its answer from a queue the test filled beforehand. An unqueued
 * confirmation or file choice fails the running test through gtest's ADD_FAILURE, while an
 * unqueued OK/Cancel error quietly answers OK.
 */
#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

namespace sorvex::testkit {

FakeUi::FakeUi() {
    using namespace std::chrono;
    // The start instant is fixed, so times the code under test reads are the same on every run.
    now_ = sys_days{year{2026} / January / 15} + hours{10};
}

std::vector<std::string> FakeUi::texts() const {
    std::vector<std::string> out;
    for (const auto& box : boxes_) out.push_back(box.text);
    return out;
}

void FakeUi::processEvents() {
    // The count is raised before the hook runs, so onPump already sees the current call counted.
    ++pumpCalls_;
    if (onPump) onPump();
}

void FakeUi::showInformation(const std::string& title, const std::string& text) {
    boxes_.push_back({Kind::Information, title, text});
}

void FakeUi::showError(const std::string& text) { boxes_.push_back({Kind::Error, {}, text}); }

bool FakeUi::askConfirmation(const std::string& text) {
    // The box is recorded even when no answer is queued, so a failing test still shows the
    // question text.
    boxes_.push_back({Kind::Confirmation, {}, text});
    if (answers_.empty()) {
        ADD_FAILURE() << "Confirmation asked with no answer queued: " << text;
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

void FakeUi::showWarning(const std::string& text) { boxes_.push_back({Kind::Warning, {}, text}); }

bool FakeUi::askErrorOkCancel(const std::string& text) {
    boxes_.push_back({Kind::ErrorOkCancel, {}, text});
    // An unqueued OK/Cancel box answers OK without failing the test.
    if (okCancelAnswers_.empty()) return true;
    const bool ok = okCancelAnswers_.front();
    okCancelAnswers_.pop_front();
    return ok;
}

void FakeUi::showInformationOkCancel(const std::string& text) {
    boxes_.push_back({Kind::InformationOkCancel, {}, text});
}

std::string FakeUi::askFile(const FileChoice& choice, bool save) {
    // The choice is recorded before the queue is checked, so an unanswered one still appears in
    // filesAsked().
    filesAsked_.push_back({choice, save});
    if (files_.empty()) {
        ADD_FAILURE() << "File choice asked with no answer queued: " << choice.filter;
        return {};
    }
    std::string path = std::move(files_.front());
    files_.pop_front();
    return path;
}

}  // namespace sorvex::testkit
