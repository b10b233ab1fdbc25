#pragma once
// The program's application object. An exception that leaves an event handler (a
// paint, a model's data, a slot Qt calls) would end the process; here it is shown
// and the program runs on. The roads into the document catch their own failures:
// this only nets what they miss.
#include <QApplication>
#include <exception>
#include <set>
#include <string>

#include "platform/core/exception.h"

namespace app {

// Runs a delivery; an exception that leaves it is shown with the error dialog,
// each message once in a run and none while another is showing (a failing paint
// fails again on every repaint), and the delivery counts as not handled.
class TLastResort {
public:
    template <class Deliver>
    bool Run(Deliver&& deliver) {
        try {
            return deliver();
        } catch (const platform::EAbort&) {
            return false;  // a cancelled operation has already said so
        } catch (const std::exception& e) {
            Show(e.what());
            return false;
        }
    }

private:
    void Show(const std::string& message);
    bool showing_ = false;
    std::set<std::string> shown_;
};

class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        return net_.Run([&] { return QApplication::notify(receiver, event); });
    }

private:
    TLastResort net_;
};

}  // namespace app
