// Event handlers the FMX way: an exception leaving a handler ends it and goes to the default
// exception display, and the program goes on with the next event.
//
//     fmx::connect(Login, &QPushButton::clicked, this, &TAuthorization::LoginClick);
//     fmx::connect(TemaBox, &QComboBox::activated, this, &TMain::TemaBoxChange);
//     fmx::connect(A, &QRadioButton::toggled, this, [this] { AChange(); });
//
// Connect every handler this way rather than with QObject::connect. Qt's GUI libraries are built
// without exception support, so an exception unwinding through them skips their clean-up (memory
// leaks, which the sanitizer build reports, and widget state left half-changed); these wrappers
// stop it at the handler's edge. TApplication::notify() still catches anything else.
#pragma once

#include <QObject>
#include <functional>
#include <type_traits>

namespace fmx {

// Runs `handler`; an exception from it goes to ShowException() instead of onwards.
void RunHandler(const std::function<void()>& handler) noexcept;

// Connects `signal` to a handler taking no arguments (the signal's arguments are dropped): a
// member function of `receiver`, or a callable. The connection ends with `receiver`.
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connect(const Sender* sender, Signal signal, Receiver* receiver,
                                Handler handler) {
    return QObject::connect(sender, signal, receiver, [=] {
        RunHandler([&] {
            if constexpr (std::is_member_function_pointer_v<Handler>)
                (receiver->*handler)();
            else
                handler();
        });
    });
}

}  // namespace fmx
