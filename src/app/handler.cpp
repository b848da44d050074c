/*
 * Runs a callable and passes whatever it throws to ShowException as an exception_ptr.
 */
#include "app/handler.h"

#include <exception>

#include "app/dialogs.h"

namespace fmx {

void RunHandler(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

}  // namespace fmx
