/*
 * Tests the password dialog: its OK button follows whether the password box holds text, the hint
 * button opens a message only when a hint is set, the file label shows the last path segment, and
 * AskPasswordWithForm returns the typed password or nothing. A Dialogs object installs a
 * message-dialog hook for its lifetime, so each modal dialog opened meanwhile is recorded and
 * answered by a callback instead of waiting for a user.
 */
#include "app/password_form.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "common/ellipsis_label.h"
#include "common/msg_dialogs.h"
#include "common/qt_ui_port.h"
#include "common/rich_edit.h"

namespace app {
namespace {

// Records the dialogs shown and answers each with `answer`.
class Dialogs {
public:
    // Message forms are recorded and always accepted. Any other dialog goes to `answer`, or is
    // rejected when none was given, so a test without a callback cancels the password form.
    explicit Dialogs(std::function<void(QDialog&)> answer = {}) : answer_(std::move(answer)) {
        previous_ = common::SetMsgDialogHook([this](QDialog& d) {
            captions.push_back(d.windowTitle());
            if (auto* form = qobject_cast<common::TMsgForm*>(&d)) {
                texts.push_back(form->msgRich->toPlainText());
                d.accept();
                return;
            }
            if (answer_) answer_(d);
            else d.reject();
        });
    }
    // Puts back the hook that was installed before this object, so hooks set by successive Dialogs
    // objects unwind in reverse order.
    ~Dialogs() { common::SetMsgDialogHook(previous_); }
    std::vector<QString> captions;
    std::vector<QString> texts;

private:
    std::function<void(QDialog&)> answer_;
    common::TMsgDialogHook previous_;
};

TEST(FormPassword, OkOnlyWhileThePasswordBoxHoldsText) {
    TFormPassword form;
    EXPECT_EQ(form.windowTitle(), "Password Protected File");
    EXPECT_EQ(form.size(), QSize(437, 149));
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(form.btOk->isEnabled());
    QTest::keyClicks(form.edPassword, "ab");
    EXPECT_TRUE(form.btOk->isEnabled());
    QTest::keyClick(form.edPassword, Qt::Key_Backspace);
    // One character left still counts as text; only an empty box disables OK.
    EXPECT_TRUE(form.btOk->isEnabled());
    QTest::keyClick(form.edPassword, Qt::Key_Backspace);
    EXPECT_FALSE(form.btOk->isEnabled());
}

TEST(FormPassword, HintShowsOnlyWhenThereIsOne) {
    Dialogs dialogs;
    TFormPassword form;
    // With hintText still empty, ShowHint opens no dialog at all.
    form.ShowHint();
    EXPECT_TRUE(dialogs.captions.empty());
    form.hintText = "my cat's name";
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], "my cat's name");
}

TEST(FormPassword, FileNameLabelShowsTheNameAfterTheLastSlash) {
    TFormPassword form;
    // Colons and backslashes stay in the shown name, since only forward slashes split the path;
    // the label's text also starts with a space.
    form.fileName = "/home/u/my:odd\\folder/notes:\\v1.varnook";
    form.show();
    EXPECT_EQ(form.lblFileName->text(), " notes:\\v1.varnook");
}

TEST(FormPassword, AskGivesTheTypedPasswordOrNothing) {
    {
        Dialogs dialogs([](QDialog& d) {
            auto& form = static_cast<TFormPassword&>(d);
            EXPECT_EQ(form.lblFileName->text(), " doc.varnook");
            // A non-ASCII password, inserted as UTF-8, must come back as the same bytes.
            form.edPassword->insert(QString::fromUtf8("p\xC3\xA4ss"));
            QTest::mouseClick(form.btOk, Qt::LeftButton);
        });
        EXPECT_EQ(AskPasswordWithForm(nullptr, "/tmp/doc.varnook", ""), std::optional<std::string>("p\xC3\xA4ss"));
    }
    {
        Dialogs dialogs([](QDialog& d) {
            auto& form = static_cast<TFormPassword&>(d);
            QTest::keyClicks(form.edPassword, "typed");
            // Cancelling discards whatever was typed, so the result is nullopt.
            QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
        });
        EXPECT_EQ(AskPasswordWithForm(nullptr, "/tmp/doc.varnook", ""), std::nullopt);
    }
    // Through the application's port, with the hint button answered in between.
    common::TQtUiPort port;
    port.passwordAsker = AskPasswordWithForm;
    Dialogs dialogs([](QDialog& d) {
        auto& form = static_cast<TFormPassword&>(d);
        // The hint's message form opens inside the password dialog; the hook accepts it and
        // records its text before typing goes on.
        form.ShowHint();
        QTest::keyClicks(form.edPassword, "x");
        form.accept();
    });
    EXPECT_EQ(port.AskPassword("/d/a.varnook", "the hint"), std::optional<std::string>("x"));
    EXPECT_EQ(dialogs.texts, std::vector<QString>{"the hint"});
}

}  // namespace
}  // namespace app
