/*
 * Answers the message dialogs through the hook set with SetMsgDialogHook. Each test queues steps
 * in a DialogScript, calls a message routine, then checks the modal result along with the
 * captions, message-box notices and rich texts the hook recorded. Steps are used in the order the
 * dialogs reach the hook, including notices opened from inside a step, and a dialog with no step
 * left is rejected. Beyond captions and results, the tests cover default and focused buttons, the
 * "do not show again" box, clipboard copying, RTF display, address clicks and the routing done by
 * TQtUiPort.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextCursor>
#include <deque>

#include "common/msg_dialogs.h"
#include "common/qt_ui_port.h"
#include "common/rich_edit.h"

namespace {

using namespace common;

// Answers the dialogs of one test in order and records what they showed.
class DialogScript {
public:
    using Step = std::function<void(QDialog&)>;
    // Installs its hook and keeps the one it replaced, which the destructor puts back, so one
    // test's script never answers another test's dialogs.
    DialogScript() {
        // Every dialog adds its caption; a QMessageBox also adds its text to notices, and a
        // TMsgForm adds the whole text of its rich edit to texts.
        previous_ = SetMsgDialogHook([this](QDialog& dialog) {
            captions.push_back(dialog.windowTitle());
            if (auto* box = qobject_cast<QMessageBox*>(&dialog)) notices.push_back(box->text());
            if (auto* form = qobject_cast<TMsgForm*>(&dialog)) texts.push_back(form->msgRich->GetTextRange(0, -1));
            // A dialog with no step left is rejected, so an unexpected extra dialog never takes an
            // answer meant for another one.
            if (steps.empty()) {
                dialog.reject();
                return;
            }
            // The step is taken off the queue before it runs, so a dialog that the step itself
            // opens, such as a copy notice, gets the next step.
            Step step = std::move(steps.front());
            steps.pop_front();
            step(dialog);
        });
    }
    ~DialogScript() { SetMsgDialogHook(previous_); }

    // One answer per expected dialog, in the order the dialogs appear.
    std::deque<Step> steps;
    std::vector<QString> captions;
    // Text of each QMessageBox shown, such as the notices that copying raises.
    std::vector<QString> notices;
    // Full rich-edit text of each message form, read with GetTextRange(0, -1).
    std::vector<QString> texts;

private:
    TMsgDialogHook previous_;
};

template <typename Form>
Form& As(QDialog& dialog) {
    auto* form = qobject_cast<Form*>(&dialog);
    if (!form) throw std::runtime_error("unexpected dialog");
    return *form;
}

void PressKey(QDialog& dialog, int key) {
    // Sends the key to the focused widget so that default and focused buttons react as they would
    // to typing, and falls back to the dialog itself.
    QWidget* target = dialog.focusWidget() ? dialog.focusWidget() : &dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

struct AnswerCase {
    const char* name;
    std::function<void(QDialog&)> answer;
    int expected;
};

class MsgAskAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MsgAskAnswers, ReturnsTheModalResult) {
    DialogScript script;
    script.steps.push_back(GetParam().answer);
    EXPECT_EQ(MsgAsk(nullptr, QStringLiteral("Go on?")), GetParam().expected);
    EXPECT_EQ(script.captions, std::vector<QString>{QStringLiteral("Tessaly Confirmation")});
}

// Button1 is the No button here. Closing the box and pressing Escape both give kMrCancel, while
// Return gives kMrYes, the default answer.
INSTANTIATE_TEST_SUITE_P(
    Buttons, MsgAskAnswers,
    ::testing::Values(AnswerCase{"yes", [](QDialog& d) { As<TMsgAskForm>(d).btYes->click(); }, kMrYes},
                      AnswerCase{"no", [](QDialog& d) { As<TMsgAskForm>(d).Button1->click(); }, kMrNo},
                      AnswerCase{"cancel", [](QDialog& d) { As<TMsgAskForm>(d).btCancel->click(); }, kMrCancel},
                      AnswerCase{"close_box", [](QDialog& d) { d.close(); }, kMrCancel},
                      AnswerCase{"escape", [](QDialog& d) { PressKey(d, Qt::Key_Escape); }, kMrCancel},
                      AnswerCase{"enter_is_yes", [](QDialog& d) { PressKey(d, Qt::Key_Return); }, kMrYes}),
    [](const auto& info) { return std::string(info.param.name); });

// Passing true as the fourth argument focuses Cancel, so Return then answers kMrCancel.
TEST(MsgAsk, CancelFocusedMakesEnterAnswerCancel) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) {
        EXPECT_TRUE(As<TMsgAskForm>(d).btCancel->hasFocus() || d.focusWidget() == As<TMsgAskForm>(d).btCancel);
        PressKey(d, Qt::Key_Return);
    });
    EXPECT_EQ(MsgAsk(nullptr, QStringLiteral("Really?"), false, true), kMrCancel);
}

// Passing true as the third argument hides Cancel, leaving Yes and Button1 for No.
TEST(MsgAsk, NoCancelHidesCancel) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) {
        EXPECT_FALSE(As<TMsgAskForm>(d).btCancel->isVisible());
        As<TMsgAskForm>(d).Button1->click();
    });
    EXPECT_EQ(MsgAsk(nullptr, QStringLiteral("Really?"), true), kMrNo);
}

// The five steps answer the five calls in order; MsgError and MsgWarning both show TMsgErrorForm
// and differ only in caption.
TEST(MsgDialogs, CaptionsAndResultsOfTheOtherRoutines) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) { As<TMsgErrorForm>(d).Button1->click(); });
    script.steps.push_back([](QDialog& d) { As<TMsgErrorForm>(d).Button1->click(); });
    script.steps.push_back([](QDialog& d) { As<TMsgInfoForm>(d).Button1->click(); });
    script.steps.push_back([](QDialog& d) { As<TMsgInfoLargeForm>(d).btOk->click(); });
    script.steps.push_back([](QDialog& d) { As<TMsgAskLargeForm>(d).btNo->click(); });
    MsgError(nullptr, QStringLiteral("e"));
    MsgWarning(nullptr, QStringLiteral("w"));
    MsgInfo(nullptr, QStringLiteral("i"));
    MsgInfoLarge(nullptr, QStringLiteral("l"));
    EXPECT_EQ(MsgAskLarge(nullptr, QStringLiteral("a")), kMrNo);
    EXPECT_EQ(script.captions,
              (std::vector<QString>{QStringLiteral("Tessaly Error"), QStringLiteral("Tessaly Warning"),
                                    QStringLiteral("Tessaly Information"), QStringLiteral("Tessaly Information"),
                                    QStringLiteral("Tessaly Confirmation")}));
    EXPECT_EQ(script.texts, (std::vector<QString>{QStringLiteral("e"), QStringLiteral("w"), QStringLiteral("i"),
                                                  QStringLiteral("l"), QStringLiteral("a")}));
}

// The sixth argument renames the Yes button, and the "do not show again" box stays hidden.
TEST(MsgDialogs, AskLargeTakesOtherCaptions) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) {
        auto& form = As<TMsgAskLargeForm>(d);
        EXPECT_EQ(form.btYes->text(), QStringLiteral("Replace"));
        EXPECT_EQ(form.btNo->text(), QStringLiteral("No"));
        EXPECT_FALSE(form.ckDontShowAgain->isVisible());
        form.btYes->click();
    });
    EXPECT_EQ(MsgAskLarge(nullptr, QStringLiteral("x"), false, false, false, QStringLiteral("Replace")), kMrYes);
}

struct DontShowCase {
    const char* name;
    bool tick;
    int button;  // 0 yes, 1 no, 2 cancel
    int expected;
    bool showItAfter;
};

class DontShowAgain : public ::testing::TestWithParam<DontShowCase> {};

// Ticking the box clears showIt on Yes or No but not on Cancel; left unticked, showIt stays true.
TEST_P(DontShowAgain, UpdatesShowIt) {
    const auto& c = GetParam();
    DialogScript script;
    script.steps.push_back([&c](QDialog& d) {
        auto& form = As<TMsgAskLargeForm>(d);
        EXPECT_TRUE(form.ckDontShowAgain->isVisible());
        EXPECT_EQ(form.ckDontShowAgain->text(), QStringLiteral("Do not show this message again."));
        form.ckDontShowAgain->setChecked(c.tick);
        // The case's button index, 0 to 2, picks Yes, No or Cancel from this array.
        QPushButton* buttons[] = {form.btYes, form.btNo, form.btCancel};
        buttons[c.button]->click();
    });
    bool showIt = true;
    EXPECT_EQ(MsgAskLargeDontShowAgain(nullptr, QStringLiteral("q"), false, showIt), c.expected);
    EXPECT_EQ(showIt, c.showItAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, DontShowAgain,
                         ::testing::Values(DontShowCase{"tick_yes", true, 0, kMrYes, false},
                                           DontShowCase{"tick_no", true, 1, kMrNo, false},
                                           DontShowCase{"tick_cancel", true, 2, kMrCancel, true},
                                           DontShowCase{"no_tick_yes", false, 0, kMrYes, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With showIt already false nothing is shown, the answer is kMrNo, and showIt stays false.
TEST(DontShowAgainHidden, ShowsNothingAndAnswersNo) {
    DialogScript script;
    bool showIt = false;
    EXPECT_EQ(MsgAskLargeDontShowAgain(nullptr, QStringLiteral("q"), false, showIt), kMrNo);
    EXPECT_TRUE(script.captions.empty());
    EXPECT_FALSE(showIt);
}

// The error form copies the whole message even though characters 2 to 4 are selected, and it keeps
// that selection afterwards.
TEST(MsgCopy, WithoutSelectionCopiesAllAndKeepsTheSelection) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) {
        auto& form = As<TMsgErrorForm>(d);
        form.msgRich->SetSelection(2, 4, false);
        form.btCopy->click();
        EXPECT_EQ(form.msgRich->SelStart(), 2);
        EXPECT_EQ(form.msgRich->SelLength(), 2);
        form.Button1->click();
    });
    // Accepts the "Message copied to clipboard" notice that the copy button opens while the first
    // step is still running.
    script.steps.push_back([](QDialog& d) { d.accept(); });
    QApplication::clipboard()->clear();
    MsgError(nullptr, QStringLiteral("whole message\r\nline two"));
    // The clipboard holds the message with "\r\n" turned into "\n".
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("whole message\nline two"));
    EXPECT_EQ(script.notices, std::vector<QString>{QStringLiteral("Message copied to clipboard")});
}

// Copies twice, first with characters 6 to 13 selected and then with nothing selected; each copy
// raises its own notice, answered by the next two steps.
TEST(MsgCopy, InfoCopiesTheSelectionWhenThereIsOne) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) {
        auto& form = As<TMsgInfoForm>(d);
        form.msgRich->SetSelection(6, 13, false);
        form.btCopy->click();
        form.msgRich->SetSelection(0, 0, false);
        form.btCopy->click();
        form.Button1->click();
    });
    script.steps.push_back([](QDialog& d) { d.accept(); });
    script.steps.push_back([](QDialog& d) { d.accept(); });
    QString selected;
    QObject context;
    // Keeps only the first clipboard change, so the selected text can still be checked after the
    // second copy replaces it; the connection ends with context when the test returns.
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, &context, [&] {
        if (selected.isEmpty()) selected = QApplication::clipboard()->text();
    });
    MsgInfo(nullptr, QStringLiteral("whole message"));
    EXPECT_EQ(selected, QStringLiteral("message"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("whole message"));
    EXPECT_EQ(script.notices, (std::vector<QString>{QStringLiteral("Selected text copied to clipboard"),
                                                    QStringLiteral("Message copied to clipboard")}));
}

TEST(MsgRich, RtfIsShownFormattedAndOtherTextUnchanged) {
    DialogScript script;
    bool bold = false;
    script.steps.push_back([&](QDialog& d) {
        auto& form = As<TMsgInfoForm>(d);
        form.msgRich->SetSelection(0, 1, false);
        // Reads the style of the first character, which the RTF marks bold.
        bold = form.msgRich->SelAttributes().Style() & fsBold;
        EXPECT_EQ(form.msgRich->SelStart(), 0);
        d.accept();
    });
    script.steps.push_back([&](QDialog& d) {
        auto& form = As<TMsgInfoForm>(d);
        EXPECT_EQ(form.msgRich->LinkRunAt(6).kind, TLinkKind::DetectedUrl);
        d.accept();
    });
    // With the third argument true, text that starts with the RTF header is shown formatted, while
    // the second call's braces are shown exactly as written.
    MsgInfo(nullptr, QStringLiteral("{\\RTF1 {\\b bold} text}"), true);
    MsgInfo(nullptr, QStringLiteral("{see http://a.com} {\\b x}"), true);
    EXPECT_TRUE(bold);
    ASSERT_EQ(script.texts.size(), 2u);
    EXPECT_EQ(script.texts[0], QStringLiteral("bold text"));
    EXPECT_EQ(script.texts[1], QStringLiteral("{see http://a.com} {\\b x}"));
}

TEST(MsgRich, WideCharactersStayIntact) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) { d.accept(); });
    // Greek and Chinese text must come back from the rich edit unchanged.
    const QString text = QStringLiteral("Ελληνικά 中文");
    MsgError(nullptr, text);
    ASSERT_EQ(script.texts.size(), 1u);
    EXPECT_EQ(script.texts[0], text);
}

// Finds the screen rectangle of the given character through cursorRect, then sends a left press
// and release 2 pixels right of its left edge at mid-height to the viewport, which receives the
// edit's mouse input.
void ClickAddress(TMsgForm& form, int charIndex) {
    QTextCursor c(form.msgRich->document());
    c.setPosition(charIndex);
    const QRect r = form.msgRich->cursorRect(c);
    const QPoint p(r.x() + 2, r.center().y());
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, p, form.msgRich->viewport()->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.msgRich->viewport(), &event);
    }
}

// The URL opener is swapped for a recorder and put back afterwards. Character 6 is the "h" of each
// address, yet only the large information message with detection on opens its address.
TEST(MsgAddresses, InformationOpensThemQuestionsDoNot) {
    std::vector<QString> opened;
    const TUrlOpener previous = SetMsgUrlOpener([&](const QString& a) { opened.push_back(a); });
    DialogScript script;
    script.steps.push_back([](QDialog& d) {
        ClickAddress(As<TMsgForm>(d), 6);
        d.accept();
    });
    script.steps.push_back([](QDialog& d) {
        ClickAddress(As<TMsgForm>(d), 6);
        As<TMsgAskLargeForm>(d).btNo->click();
    });
    script.steps.push_back([](QDialog& d) {
        ClickAddress(As<TMsgForm>(d), 6);
        d.accept();
    });
    MsgInfoLarge(nullptr, QStringLiteral("visit http://a.com/ now"));
    EXPECT_EQ(MsgAskLarge(nullptr, QStringLiteral("visit http://b.com/ now")), kMrNo);
    MsgInfoLarge(nullptr, QStringLiteral("visit http://c.com/ now"), false, true);  // no detection
    SetMsgUrlOpener(previous);
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("http://a.com/")});
}

// Tell with a warning shows the error form with the warning caption. Closing a yes/no question
// gives No, and Cancel on a three-button question gives Cancel.
TEST(QtUiPort, RoutesToTheDialogs) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) { As<TMsgErrorForm>(d).Button1->click(); });
    script.steps.push_back([](QDialog& d) { d.close(); });
    script.steps.push_back([](QDialog& d) { As<TMsgAskForm>(d).btCancel->click(); });
    TQtUiPort port;
    port.Tell(platform::MsgKind::Warning, "careful");
    EXPECT_EQ(port.Ask("yes or no?", platform::AskButtons::YesNo), platform::ModalResult::No);
    EXPECT_EQ(port.Ask("three?", platform::AskButtons::YesNoCancel), platform::ModalResult::Cancel);
    EXPECT_EQ(script.captions[0], QStringLiteral("Tessaly Warning"));
    EXPECT_EQ(script.texts[0], QStringLiteral("careful"));
    EXPECT_TRUE(port.Progress(1, 2));
    port.RequestStop();
    // After RequestStop the next Progress call returns false once, and the call after it is true
    // again.
    EXPECT_FALSE(port.Progress(2, 2));
    EXPECT_TRUE(port.Progress(2, 2));
}

// The large information dialog and the question with the "do not show again" box.
TEST(QtUiPort, RoutesLargeTextsAndTheDontShowAgainQuestion) {
    DialogScript script;
    script.steps.push_back([](QDialog& d) { As<TMsgInfoLargeForm>(d).btOk->click(); });
    script.steps.push_back([](QDialog& d) {
        auto& form = As<TMsgAskLargeForm>(d);
        EXPECT_TRUE(form.ckDontShowAgain->isVisible());
        form.ckDontShowAgain->setChecked(true);
        form.btYes->click();
    });
    TQtUiPort port;
    port.TellLarge("how to recover", true);
    bool showIt = true;
    // Ticking the box and answering Yes clears showIt, so the second call shows nothing and
    // answers No, which leaves only two captions recorded.
    EXPECT_EQ(port.AskDontShowAgain("go on?", showIt), platform::ModalResult::Yes);
    EXPECT_FALSE(showIt);
    EXPECT_EQ(port.AskDontShowAgain("again?", showIt), platform::ModalResult::No);  // nothing shown
    EXPECT_EQ(script.captions, (std::vector<QString>{QStringLiteral("Tessaly Information"),
                                                     QStringLiteral("Tessaly Confirmation")}));
    EXPECT_EQ(script.texts, (std::vector<QString>{QStringLiteral("how to recover"), QStringLiteral("go on?")}));
}

}  // namespace
