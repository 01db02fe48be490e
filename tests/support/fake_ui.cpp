#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

namespace sorvex::testkit {

FakeUi::FakeUi() {
    using namespace std::chrono;
    now_ = sys_days{year{2026} / January / 15} + hours{10};
}

std::vector<std::string> FakeUi::texts() const {
    std::vector<std::string> out;
    for (const auto& box : boxes_) out.push_back(box.text);
    return out;
}

void FakeUi::processEvents() {
    ++pumpCalls_;
    if (onPump) onPump();
}

void FakeUi::showInformation(const std::string& title, const std::string& text) {
    boxes_.push_back({Kind::Information, title, text});
}

void FakeUi::showError(const std::string& text) { boxes_.push_back({Kind::Error, {}, text}); }

bool FakeUi::askConfirmation(const std::string& text) {
    boxes_.push_back({Kind::Confirmation, {}, text});
    if (answers_.empty()) {
        ADD_FAILURE() << "Confirmation asked with no answer queued: " << text;
        return false;
    }
    const bool yes = answers_.front();
    answers_.pop_front();
    return yes;
}

}  // namespace sorvex::testkit
