#pragma once
// The search text of the keys typed into a view: Qt hands keyboardSearch one key
// at a time, and keys that follow each other within the keyboard interval add up.
#include <QApplication>
#include <QElapsedTimer>
#include <QString>

namespace topics {

class TTypedSearch {
public:
    // The search text with this key (an empty key starts afresh).
    const QString& Add(const QString& key) {
        const bool goOn = timer_.isValid() && timer_.elapsed() <= QApplication::keyboardInputInterval();
        text_ = key.isEmpty() || !goOn ? key : text_ + key;
        timer_.start();
        return text_;
    }

private:
    QString text_;
    QElapsedTimer timer_;
};

}  // namespace topics
