// Instant actions: show, hide, place, call a function.
#include "engine/actions.h"
#include "engine/node.h"

namespace eng {

void Show::execute() { target_->setVisible(true); }

void Hide::execute() { target_->setVisible(false); }

void Place::execute() { target_->setPosition(position_); }

void CallFunc::execute() {
    if (fn_) fn_();
}

void CallFuncN::execute() {
    if (fn_) fn_(target_, data_);
}

}  // namespace eng
