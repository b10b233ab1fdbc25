/*
 * Runs the full-text search page of the import frame: a query box with its history, Start and Help
 * buttons, a count of topics found and a two-level tree of hits. Start trims and validates the
 * query, rewriting a plain list of words into an AND query, and sets the matcher FTool. It then
 * walks the visible topics in one busy section and adds each topic whose name or plain text
 * matches to THitTreeModel. Expanding a topic loads its full text through the work editor and
 * lists each occurrence as a child row; clicking an occurrence opens the document at that topic
 * and selects the word in the viewer. After such a click, an application-wide event filter eats
 * the rest of a double-click, using the click state in hitClick_.
 */
#include "app/search_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTextCursor>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

#include "app/data_module.h"
#include "app/viewer_frame.h"
#include "app/longop_frame.h"
#include "common/core/resource_text.h"
#include "common/msg_dialogs.h"
#include "platform/codepage.h"
#include "platform/path_text.h"
#include "platform/core/ui_port.h"
#include "topics/model/topic_list.h"
#include "viewer/nv_rich_edit.h"

namespace app {

using topics::TTopicNode;

namespace {

std::string U8(const QString& s) { return s.toStdString(); }

// Every code unit up to U+0020 counts, so tab, CR, LF and NUL are trimmed, as well as anything Qt
// treats as a space, such as a no-break space.
bool IsBlankOrControl(QChar c) { return c.unicode() <= ' ' || c.isSpace(); }

// Trims from both ends only: " \tab c\n" gives "ab c", and a string made only of blanks gives an
// empty one, because a reaches b.
QString TrimBlanksAndControls(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && IsBlankOrControl(s[a])) ++a;
    while (b > a && IsBlankOrControl(s[b - 1])) --b;
    return s.mid(a, b - a);
}

// Breaks are removed, not turned into blanks: "a\r\nb" gives "ab".
QString WithoutLineBreaks(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

// The help of the Help button: the query forms, each with an example.
const char* const kSearchHelpRtf = R"({\rtf1\ansi\deff0{\fonttbl{\f0\fswiss Arial;}{\f1\fmodern Courier New;}}
\f0\fs20{\b How to search}\par
Type what you look for and press Start (or Enter). Every topic whose name or text matches is listed; double-click a topic to see where the text occurs, and click an occurrence to show it.\par
\par
{\b One word:} {\f1 apple} finds topics that contain apple (also inside longer words, such as pineapple, unless {\i Match whole words only} is checked).\par
{\b Several words:} {\f1 apple pie} finds topics that contain both words, anywhere; it is searched as {\f1 apple and pie}.\par
{\b A phrase or exact text:} {\f1 "apple pie"} finds the two words next to each other; blanks and line breaks between them may vary.\par
{\b AND:} {\f1 apple and pie} finds topics that contain both.\par
{\b OR:} {\f1 apple or pear} finds topics that contain either.\par
{\b NEAR:} {\f1 apple near pie} finds topics where the two occur with at most 10 words between them, in either order.\par
{\b Wildcards:} {\f1 ?} stands for one character and {\f1 *} for any number of characters inside a word: {\f1 app*} finds apple, apples and application; {\f1 gr?y} finds grey and gray.\par
{\b Combined:} {\f1 pie or apple and tart near cream} is read as: pie, or else apple together with tart near cream. NEAR binds first, then AND, then OR; there are no parentheses.\par
\par
AND, OR and NEAR may be written in any letter case; to search for one of these words itself, put it in quotes, as in {\f1 "and"}.\par
Check {\i Case Sensitive search} to tell capital letters from small ones, and {\i Match whole words only} to find words only where they stand on their own.\par
})";

}  // namespace

// ---------------------------------------------------------------- text helpers

bool ValidateSearchQuery(QString& query, platform::TQueryError* error) {
    // The query is first tried as written. Only when the matcher refuses it for a reason other
    // than its length is it split into tokens and joined with " and ", so "apple pie" becomes
    // "apple and pie", as the help text promises.
    platform::TQueryMatcher matcher;
    // Every exit goes through report, so *error holds the error of the matcher's last SetTemplate,
    // not the tokenizer's.
    auto report = [&](bool ok) {
        if (error) *error = matcher.Error();
        return ok;
    };
    if (matcher.SetTemplate(query)) return report(true);
    // Joining with " and " only makes the query longer, so a query that is too long stays refused.
    if (matcher.Error() == platform::TQueryError::TooLong) return report(false);
    platform::TQueryError tokenError = platform::TQueryError::None;
    const std::vector<platform::TQueryToken> tokens = platform::TokenizeQuery(query, &tokenError);
    // With a single token there is nothing to join, so the matcher's refusal stands.
    if (tokenError != platform::TQueryError::None || tokens.size() < 2) return report(false);
    // The user wrote an operator where a term belongs: the query stays refused.
    for (size_t i = 1; i < tokens.size(); i += 2)
        if (tokens[i].IsOperator()) return report(false);
    // A trailing operator, as in "apple or", is refused here, as is an operator in any
    // odd-numbered place of the token list.
    if (tokens.back().IsOperator()) return report(false);
    QStringList written;
    for (const platform::TQueryToken& t : tokens) written << t.Written();
    const QString rewritten = written.join(QStringLiteral(" and "));
    if (!matcher.SetTemplate(rewritten)) return report(false);
    // The caller's query changes only when the rewritten form is accepted; on every refusal it
    // keeps the text as typed.
    query = rewritten;
    return report(true);
}

// Every case-insensitive occurrence of the word is replaced by the word in quotes, spelled as the
// word is spelled. For word "pie" and text "Pie, pie" the first match at 0 gives "\"pie\", pie";
// the search resumes at 5, just past the closing quote, finds the second match at 7 and gives
// "\"pie\", \"pie\"".
QString QuoteWord(const QString& word, const QString& text) {
    QString result = WithoutLineBreaks(text);
    const QString w = WithoutLineBreaks(word);
    if (w.isEmpty()) return result;
    const QString quoted = u'"' + w + u'"';
    for (qsizetype at = result.indexOf(w, 0, Qt::CaseInsensitive); at >= 0;
         at = result.indexOf(w, at + quoted.size(), Qt::CaseInsensitive))
        result.replace(at, w.size(), quoted);
    return result;
}

// Positions are 1-based, so the excerpt starts five characters before the hit: position 10 gives
// from 4 with the hit at index 9. Positions up to 5 start at the text's beginning.
QString HitSnippet(const QString& topicText, const QString& word, int position) {
    const qsizetype from = position <= 5 ? 0 : position - 6;
    return QuoteWord(word, topicText.mid(from, HitExcerptLength));
}

// Once a line reaches width characters, CR LF is put after the line's last tab, blank, hyphen or
// period, which stays at the end of that line. A line with no such character is never broken.
// Example at width 5: "aaa bbb ccc" gives "aaa \r\nbbb \r\nccc".
QString WrapText(const QString& text, int width) {
    auto isBreak = [](QChar c) { return c == u'\t' || c == u' ' || c == u'-' || c == u'.'; };
    QString out;
    // Room for one CR LF per width characters; a width of zero or less is counted as 1 so the
    // division cannot be by zero.
    out.reserve(text.size() + text.size() / qsizetype(width > 0 ? width : 1) * 2);
    qsizetype lineStart = 0;   // in out
    qsizetype lastBreak = -1;  // in out, just after the line's last break character
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n') {
            out += c;
            lineStart = out.size();
            lastBreak = -1;
            continue;
        }
        // lastBreak is -1 until a break character appears in the current line, so the test also
        // means "the line has a place to break".
        if (out.size() - lineStart >= width && lastBreak > lineStart) {
            out.insert(lastBreak, QStringLiteral("\r\n"));
            lineStart = lastBreak + 2;
            lastBreak = -1;
        }
        out += c;
        if (isBreak(c)) lastBreak = out.size();
    }
    return out;
}

void RegisterSearchHelp() { common::RegisterResourceText(SSearchHelpResource, kSearchHelpRtf); }

// ---------------------------------------------------------------- result list

void THitTreeModel::Clear() {
    // A reset makes the view drop every index, including those of occurrence rows.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

// The topic is added collapsed and without occurrences; hasChildren still reports children for it,
// so the tree offers to expand it.
void THitTreeModel::AddTopic(const QString& name, uint32_t recNum) {
    const int row = static_cast<int>(rows_.size());
    beginInsertRows({}, row, row);
    TopicRow r;
    r.name = name;
    r.recNum = recNum;
    rows_.push_back(std::move(r));
    endInsertRows();
}

// The old occurrences go first, with their own remove notifications. The text is kept because
// occurrence positions count in it. With no occurrences the row is marked expanded but childless,
// so hasChildren returns false for it.
void THitTreeModel::SetOccurrences(int row, QString text, std::vector<Occurrence> occurrences) {
    DropOccurrences(row);
    TopicRow& r = rows_[size_t(row)];
    r.text = std::move(text);
    r.expanded = true;
    if (occurrences.empty()) return;
    beginInsertRows(index(row, 0), 0, static_cast<int>(occurrences.size()) - 1);
    r.occurrences = std::move(occurrences);
    endInsertRows();
}

// Clearing expanded makes hasChildren true again, so a collapsed topic can be expanded and loaded
// anew.
void THitTreeModel::DropOccurrences(int row) {
    TopicRow& r = rows_[size_t(row)];
    if (!r.occurrences.empty()) {
        beginRemoveRows(index(row, 0), 0, static_cast<int>(r.occurrences.size()) - 1);
        r.occurrences = {};
        endRemoveRows();
    }
    r.text.clear();
    r.expanded = false;
}

// An internalId of 0 marks a topic row; an occurrence row carries its topic's row plus 1, so the
// occurrences of topic row 3 have id 4.
int THitTreeModel::TopicRowOf(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    return index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId()) - 1;
}

int THitTreeModel::OccurrenceOf(const QModelIndex& index) const {
    return index.isValid() && index.internalId() != 0 ? index.row() : -1;
}

// Occurrence positions are 1-based: position 10 with length 3 gives characters 9 to 11 of the
// topic's text.
QString THitTreeModel::Word(int row, int occurrence) const {
    const TopicRow& r = rows_[size_t(row)];
    const Occurrence& o = r.occurrences[size_t(occurrence)];
    return r.text.mid(o.position - 1, o.length);
}

QString THitTreeModel::Excerpt(int row, int occurrence) const {
    const TopicRow& r = rows_[size_t(row)];
    return HitSnippet(r.text, Word(row, occurrence), r.occurrences[size_t(occurrence)].position);
}

// Any index that does not fit this two-level shape, such as a child of an occurrence, a second
// column or a row past the end, is invalid.
QModelIndex THitTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column != 0) return {};
    if (!parent.isValid()) return row < static_cast<int>(rows_.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.row() >= static_cast<int>(rows_.size())) return {};
    if (row >= static_cast<int>(rows_[size_t(parent.row())].occurrences.size())) return {};
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

// Reverses the encoding of index(): the topic row is the occurrence's internalId minus 1.
QModelIndex THitTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(static_cast<int>(child.internalId()) - 1, 0, quintptr(0));
}

int THitTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(rows_.size());
    if (parent.internalId() != 0) return 0;
    return static_cast<int>(rows_[size_t(parent.row())].occurrences.size());
}

// Occurrences are loaded only when a topic is expanded, so a topic not yet expanded claims
// children in order to get its expander.
bool THitTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !rows_.empty();
    if (parent.internalId() != 0) return false;
    const TopicRow& r = rows_[size_t(parent.row())];
    return !r.expanded || !r.occurrences.empty();
}

QVariant THitTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = TopicRowOf(index);
    const int occurrence = OccurrenceOf(index);
    if (role == Qt::DisplayRole) {
        // A row marked hidden shows a single blank in place of its name.
        if (occurrence < 0) return rows_[size_t(row)].hidden ? QStringLiteral(" ") : rows_[size_t(row)].name;
        // The row shows the first HitTextShown characters of the excerpt; its tooltip shows the
        // whole excerpt, wrapped at HitHintWidth.
        return Excerpt(row, occurrence).left(HitTextShown);
    }
    if (role == Qt::ToolTipRole && occurrence >= 0) return WrapText(Excerpt(row, occurrence), HitHintWidth);
    return {};
}

// ---------------------------------------------------------------- the page

TSearchPage::TSearchPage(TImportFrame& frame, QWidget* parent) : QObject(parent), frame_(frame) {
    // The help text is registered before the Help button can ask for it.
    RegisterSearchHelp();
    pageSearch = new QWidget(parent);
    pageSearch->setObjectName("pageSearch");
    auto* layout = new QVBoxLayout(pageSearch);
    layout->setContentsMargins(4, 4, 4, 4);

    Label3 = new QLabel("Type in the word(s) to search for:", pageSearch);
    Label3->setObjectName("Label3");
    layout->addWidget(Label3);
    cbSearchText = new QComboBox(pageSearch);
    cbSearchText->setObjectName("cbSearchText");
    cbSearchText->setEditable(true);
    // Only a search orders the history.
    cbSearchText->setInsertPolicy(QComboBox::NoInsert);
    cbSearchText->setToolTip(SSearchHint);
    layout->addWidget(cbSearchText);

    auto* buttons = new QHBoxLayout;
    btSearch = new QPushButton("Sta&rt", pageSearch);
    btSearch->setObjectName("btSearch");
    btSearch->setDefault(true);
    // Start stays disabled until the query box has text; see cbSearchTextChange.
    btSearch->setEnabled(false);
    btHelp = new QPushButton("Help", pageSearch);
    btHelp->setObjectName("btHelp");
    buttons->addWidget(btSearch);
    buttons->addWidget(btHelp);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* count = new QHBoxLayout;
    Label4 = new QLabel("Topics found:", pageSearch);
    Label4->setObjectName("Label4");
    numHits = new QLabel("0", pageSearch);
    numHits->setObjectName("numHits");
    count->addWidget(Label4);
    count->addWidget(numHits);
    count->addStretch();
    layout->addLayout(count);

    hitTree = new QTreeView(pageSearch);
    hitTree->setObjectName("hitTree");
    hitTree->setModel(&model_);
    hitTree->setHeaderHidden(true);
    hitTree->setUniformRowHeights(true);
    hitTree->setRootIsDecorated(true);
    hitTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    hitTree->setSelectionMode(QAbstractItemView::SingleSelection);
    hitTree->setExpandsOnDoubleClick(true);
    hitTree->setMouseTracking(true);
    layout->addWidget(hitTree, 1);

    ckWholeWords = new QCheckBox("Match whole &words only", pageSearch);
    ckWholeWords->setObjectName("ckWholeWords");
    ckCaseSensitive = new QCheckBox("&Case Sensitive search", pageSearch);
    ckCaseSensitive->setObjectName("ckCaseSensitive");
    layout->addWidget(ckWholeWords);
    layout->addWidget(ckCaseSensitive);

    connect(cbSearchText, &QComboBox::editTextChanged, this, [this] { cbSearchTextChange(); });
    // Qt has no default button outside a dialog: Enter in the query box runs Start.
    connect(cbSearchText->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (btSearch->isEnabled()) Guarded([this] { btSearchClick(); });
    });
    connect(btSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btSearchClick(); }); });
    connect(btHelp, &QPushButton::clicked, this, [this] { Guarded([this] { btHelpClick(); }); });
    // Only expanding a topic row loads occurrences; the row number is captured by value for
    // Guarded.
    connect(hitTree, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (model_.OccurrenceOf(index) < 0) Guarded([this, row = index.row()] { hitTreeExpanding(row); });
    });
    connect(hitTree, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        if (model_.OccurrenceOf(index) < 0) hitTreeCollapsed(index.row());
    });
    connect(hitTree, &QTreeView::clicked, this, [this] { Guarded([this] { hitTreeClick(); }); });
    // The viewport filter records every press, which ArmAfterHitClick needs to tell a mouse click
    // from a keyboard selection.
    hitTree->viewport()->installEventFilter(this);
}

std::vector<QWidget*> TSearchPage::Controls() const {
    return {cbSearchText, btSearch, btHelp, hitTree, ckWholeWords, ckCaseSensitive};
}

// Keeps exceptions out of Qt's signal dispatch: an EAbort ends the command without a message, and
// any other std::exception is shown as an error.
void TSearchPage::Guarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const platform::EAbort&) {
    } catch (const std::exception& e) {
        platform::TellError(e.what());
    }
}

void TSearchPage::cbSearchTextChange() { btSearch->setEnabled(!cbSearchText->currentText().isEmpty()); }

void TSearchPage::ClearSearchResults() {
    model_.Clear();
    numHits->clear();
    expandedHit_ = -1;
    hitTopicText_.clear();
    hitTopicNode_ = nullptr;
}

void TSearchPage::btSearchClick() {
    if (!frame_.IsDocumentOpen()) return;
    // The trimmed text is written back into the box, so the history and the box match what is
    // searched.
    const QString text = TrimBlanksAndControls(cbSearchText->currentText());
    cbSearchText->setEditText(text);
    if (text.isEmpty()) {
        btSearch->setEnabled(false);
        return;
    }
    QString query = text;
    // Results are cleared before validation, so a refused query leaves an empty list and an empty
    // count.
    ClearSearchResults();
    platform::TQueryError error = platform::TQueryError::None;
    if (!ValidateSearchQuery(query, &error)) {
        platform::Ui().TellLarge(error == platform::TQueryError::TooLong ? SSearchTooLong : SInvalidSearchCriteria,
                                 false);
        btSearch->setEnabled(false);
        if (cbSearchText->isEnabled() && cbSearchText->isVisible()) cbSearchText->setFocus();
        return;
    }
    // The history gets the validated query, which may be the rewritten one; the box then shows it
    // too, for example "apple and pie".
    frame_.DataModule()->PushSearchText(query, cbSearchText);
    cbSearchText->setEditText(query);
    FTool.WholeWordsOnly = ckWholeWords->isChecked();
    FTool.MatchCase = ckCaseSensitive->isChecked();
    // The options are set before the template is given to the matcher.
    FTool.SetTemplate(query);

    // One long operation: the frame's commands, the trees and this page wait; only
    // Cancel stays live while events are processed.
    TBusySection busy(frame_.Busy());
    topics::TVTTopicList& list = frame_.TopicList();
    // Texts become plain text as the work editor makes them, with link commands as
    // written, but without laying anything out.
    const bool plainTextMode = frame_.GetWorkEditor()->PlainTextMode();
    // Painting is off during the walk; finish turns it back on and writes the final count, both
    // when the walk ends normally and when it throws.
    hitTree->setUpdatesEnabled(false);
    int hits = 0, hitsShown = 0;
    topicsSearched_ = 0;
    auto finish = [&] {
        hitTree->setUpdatesEnabled(true);
        numHits->setText(QString::number(hits));
    };
    try {
        // An empty topic tree shows no progress and leaves the count at 0.
        if (TTopicNode* node = list.Tree().GetFirst()) {
            TLongopFrame* progress = frame_.LongOpPanel();
            const int64_t total = static_cast<int64_t>(list.Tree().TotalCount());
            progress->raise();
            progress->Start(SSearchingForText);
            try {
                for (; node; node = list.Tree().GetNext(node)) {
                    // Hidden topics are skipped and are not counted in topicsSearched_.
                    if (!node->visible) continue;
                    const QString name = platform::FromCodePage(list.GetTopicName(node));
                    progress->SetMessage(SSearchingInTopic);
                    progress->AddlMsg()->setText(name);
                    // The name is tried first; the topic's text is read and converted only when
                    // the name does not match. An unreadable text counts as empty.
                    bool found = FTool.Match(name);
                    if (!found) found = FTool.Match(viewer::TNvRichEdit::TopicPlainText(ReadableText(node), plainTextMode));
                    if (found) {
                        ++hits;
                        numHits->setText(QString::number(hits));
                        model_.AddTopic(name, node->recNum);
                    }
                    // The test holds whenever the count is a multiple of five, including 0, so
                    // events are processed after every topic until the first hit, and then for
                    // each topic while the count stays at 5, 10 and so on.
                    if (hits % 5 == 0) {
                        // The list shows its rows so far; it repaints only when it has new ones.
                        if (hits != hitsShown) {
                            hitTree->setUpdatesEnabled(true);
                            hitsShown = hits;
                        }
                        QCoreApplication::processEvents();
                        hitTree->setUpdatesEnabled(false);
                    }
                    ++topicsSearched_;
                    progress->ShowProgress(topicsSearched_, total);
                    // Cancel is checked after each topic, once its progress is shown.
                    if (progress->AbortRequested()) progress->Cancelled();
                }
                progress->Finish();
            } catch (const EAbortedLongOp&) {
                progress->Finish();  // the topics found so far stay listed
            } catch (...) {
                progress->Finish();
                throw;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Departs from ending the search at a topic whose text cannot be read: the search
// goes on over the others. Choosing that topic tells why (a damaged block has
// been told by the store already), so the search adds no message of its own.
std::string TSearchPage::ReadableText(TTopicNode* node) {
    // An EAbort still passes through, so the user's abort ends the search; other platform errors
    // give an empty text.
    try {
        return frame_.TopicList().GetTopicText(node);
    } catch (const platform::EAbort&) {
        throw;
    } catch (const platform::Exception&) {
        return {};
    }
}

void TSearchPage::hitTreeExpanding(int row) {
    if (row < 0 || row >= static_cast<int>(model_.Rows().size())) return;
    const THitTreeModel::TopicRow topic = model_.Rows()[size_t(row)];
    const QModelIndex index = model_.index(row, 0);
    QString text;
    // When the topic cannot be found, the row is collapsed again and the error names the topic.
    if (!LoadHitTopic(topic.recNum, text)) {
        hitTree->collapse(index);
        platform::TellError(SCanNotRetrieveTopic + U8(topic.name));
        return;
    }
    hitTopicText_ = text;
    expandedHit_ = row;
    std::vector<THitTreeModel::Occurrence> occurrences;
    // The occurrences of all the query's terms are put into one list, term after term, and are not
    // sorted by position.
    for (const platform::TQueryTermOccurrences& term : FTool.Occurrences(hitTopicText_))
        for (const platform::TQueryOccurrence& o : term.occurrences) occurrences.push_back({o.position, o.length});
    // No occurrence in the text: either the topic matched by its name, and it is then opened at
    // its start, or its text has changed since the search.
    if (occurrences.empty()) {
        hitTree->collapse(index);
        if (FTool.Match(topic.name)) {
            platform::TellInfo(SSearchTextInName);
            OpenAtHit(frame_.CurrentFileName(), topic.recNum, topic.name, 0, QString());
        } else {
            platform::TellInfo(SSearchTextGone);
        }
        return;
    }
    model_.SetOccurrences(row, hitTopicText_, std::move(occurrences));
}

// The occurrences and the text are dropped, so the next expansion loads the topic again.
void TSearchPage::hitTreeCollapsed(int row) {
    if (row >= 0 && row < static_cast<int>(model_.Rows().size())) model_.DropOccurrences(row);
}

void TSearchPage::hitTreeClick() {
    const QModelIndexList selected = hitTree->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const QModelIndex index = selected.front();
    const int occurrence = model_.OccurrenceOf(index);
    // A click on a topic row only selects it; only an occurrence opens the document.
    if (occurrence < 0) return;
    const int row = model_.TopicRowOf(index);
    const THitTreeModel::TopicRow& topic = model_.Rows()[size_t(row)];
    // Armed before the document is opened, so a second click arriving afterwards is caught.
    ArmAfterHitClick();
    // The model's 1-based position becomes the 0-based position that GoToTextPosition uses.
    OpenAtHit(frame_.CurrentFileName(), topic.recNum, topic.name, topic.occurrences[size_t(occurrence)].position - 1,
              model_.Word(row, occurrence));
}

// This filter is on the tree's viewport at all times and on the whole application while a hit
// click is armed. Only presses on the viewport are recorded; returning true eats the event.
bool TSearchPage::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    if (hitClick_.armed && SwallowsSecondClick(mouse)) return true;
    if (type == QEvent::MouseButtonPress && watched == hitTree->viewport()) {
        hitClick_.pressed = true;
        hitClick_.time = mouse.timestamp();
        hitClick_.where = mouse.globalPosition();
        hitClick_.button = mouse.button();
    }
    return false;
}

// The hit is shown at the first click, which also brings the Topics page up; the
// window system still delivers the second click of a double-click there.
void TSearchPage::ArmAfterHitClick() {
    // pressed is set only by a press on the viewport, so a selection made with the keyboard arms
    // nothing.
    if (!hitClick_.pressed) return;  // not clicked with the mouse
    hitClick_.pressed = false;
    // The application filter is installed only once; armed keeps a second click from installing it
    // twice.
    if (!hitClick_.armed) qApp->installEventFilter(this);
    hitClick_.armed = true;
    hitClick_.swallowing = false;
}

void TSearchPage::Disarm() {
    if (hitClick_.armed) qApp->removeEventFilter(this);
    hitClick_.armed = false;
    hitClick_.swallowing = false;
}

// A press or double-click with the same button, within the system's double-click interval and
// distance of the recorded press, is taken as the second click. It and everything up to the next
// release are eaten, and that release disarms. Example: with a 400 ms interval, a press 300 ms
// after the first is eaten, and one 500 ms after disarms and passes through.
bool TSearchPage::SwallowsSecondClick(const QMouseEvent& event) {
    if (event.type() == QEvent::MouseButtonRelease) {
        if (!hitClick_.swallowing) return false;
        Disarm();
        return true;
    }
    if (hitClick_.swallowing) return true;  // the double-click made of the press taken
    const QStyleHints* hints = QGuiApplication::styleHints();
    const QPointF moved = event.globalPosition() - hitClick_.where;
    const bool continues = event.button() == hitClick_.button &&
                           event.timestamp() - hitClick_.time < quint64(hints->mouseDoubleClickInterval()) &&
                           qMax(qAbs(moved.x()), qAbs(moved.y())) <= hints->mouseDoubleClickDistance();
    if (!continues) {
        Disarm();
        return false;
    }
    hitClick_.swallowing = true;
    return true;
}

// Sets hitTopicNode_ as a side effect; false when no document is open or no topic has that record
// number.
bool TSearchPage::LoadHitTopic(uint32_t recNum, QString& text) {
    if (!frame_.IsDocumentOpen()) return false;
    // By record number: a repeated name or a "::" in a name still finds its topic.
    hitTopicNode_ = frame_.TopicList().FindNodeByRecNum(recNum);
    if (!hitTopicNode_) return false;
    text = GetTopicFullText(hitTopicNode_);
    return true;
}

// The work editor's link flags are saved, switched off while the topic is loaded and restored on
// both the normal and the thrown exit. The result is the editor's wide text, the text in which
// occurrence positions count.
QString TSearchPage::GetTopicFullText(TTopicNode* node) {
    viewer::TNvRichEdit* w = frame_.GetWorkEditor();
    w->SaveLinkFlags();
    QString text;
    try {
        w->SetShowHHMLJumps(false);
        w->SetShowPlainJumps(false);
        w->SetTopicText(frame_.TopicList().GetTopicText(node));
        text = w->GetWideText();
    } catch (...) {
        w->RestoreLinkFlags();
        throw;
    }
    w->RestoreLinkFlags();
    return text;
}

void TSearchPage::OpenAtHit(const std::string& file, uint32_t recNum, const QString& name, int position,
                            const QString& word) {
    if (file.empty()) return;
    std::error_code ec;
    // A file removed since the search is reported with its path, and nothing is opened.
    if (!std::filesystem::exists(file, ec)) {
        platform::TellError(SFileNoLongerExists + platform::PathForMessage(file));
        return;
    }
    frame_.OpenDocument(file, "", false, true, 0);
    // The open reports no result of its own, so it is checked by asking whether a document is open
    // afterwards.
    if (!frame_.IsDocumentOpen()) throw platform::Exception(SCanNotOpenDocument);
    if (!name.isEmpty()) GoToTextPosition(recNum, name, position, word);
}

void TSearchPage::GoToTextPosition(uint32_t recNum, const QString& name, int position, const QString& word) {
    if (!frame_.IsDocumentOpen()) return;
    // The topic is looked up again by record number after the open, and is reported when it no
    // longer exists.
    TTopicNode* node = frame_.TopicList().FindNodeByRecNum(recNum);
    if (!node) {
        platform::TellError(STopicNoLongerExists + U8(name));
        return;
    }
    frame_.SelectTopic(node);
    frame_.ShowTopic(node, false, true);
    viewer::TNvRichEdit* viewer = frame_.Viewer();
    if (viewer->Editor->isVisible() && viewer->Editor->isEnabled()) viewer->Editor->setFocus();
    // The caret goes to the source position first, so it is placed even when there is no word to
    // select.
    viewer->SetActualSelPos(position);
    if (word.isEmpty()) return;
    // Both ends go through the position conversion; a hit inside a link command's
    // hidden part selects the link's shown text.
    int from = viewer->SourceToShownPos(position);
    int to = viewer->SourceToShownPos(position + static_cast<int>(word.size()));
    // When the word maps to no shown text at all, the link whose source range holds the position
    // (not a detected URL) gives the selection, from its shown start over its shown length.
    if (to == from)
        for (const viewer::TViewerLink& link : viewer->Links())
            if (!link.detectedUrl && position >= link.sourceStart && position <= link.sourceEnd) {
                from = link.shownStart;
                to = link.shownStart + link.shownLength;
                break;
            }
    // The topic's current text is compared with the word at the hit's position. When they differ,
    // only the caret is placed and the user is told that the contents changed.
    const bool same = GetTopicFullText(node).mid(position, word.size()).compare(word, Qt::CaseInsensitive) == 0;
    QTextCursor c = viewer->Editor->textCursor();
    c.setPosition(from);
    if (same) c.setPosition(to, QTextCursor::KeepAnchor);
    viewer->Editor->setTextCursor(c);
    viewer->Editor->ensureCursorVisible();
    if (!same) platform::TellInfo(STopicContentsChanged);
}

void TSearchPage::btHelpClick() {
    const std::string rtf = common::GetResourceText("searchhelprtf");
    const QPoint point = btHelp->mapToGlobal(btHelp->pos());
    if (frame_.ShowPopupTopic(nullptr, point, true, rtf)) return;
    // No document open: the popup needs one, the help does not.
    common::MsgInfoLarge(frame_.ParentForm(), QString::fromLatin1(rtf.c_str()), true);
}

}  // namespace app
