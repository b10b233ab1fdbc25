#pragma once
// The viewer frame's search page: a query box with the search history, Start and
// Help, the count and list of the topics found, and the whole-word and letter-case
// switches. Start walks every visible topic of the open document, matching the
// query against its name and its plain text, as one long operation that only
// Cancel interrupts. Expanding a found topic lists each occurrence with a short
// quoted excerpt; clicking an occurrence shows the topic with the match selected.
#include <QAbstractItemModel>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/query.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QTreeView;
class QWidget;

namespace topics {
struct TTopicNode;
}

namespace app {

class TImportFrame;

inline constexpr const char* SSearchHint =
    "You can enter a phrase or exact text in quotes. Or, you can enter one or more words separated by AND, OR for "
    "search-engine-like boolean searches.";
inline constexpr const char* SInvalidSearchCriteria =
    "You entered invalid search criteria. If you are searching for a phrase, enclose in double-quotes. If you want to "
    "search for multiple words, separate them with AND, OR or NEAR. Click on the Help button on the Search panel to "
    "see some examples.";
inline constexpr const char* SSearchTooLong =
    "The search text is too long. A search can hold at most 4096 characters.";
inline constexpr const char* SSearchingForText = "Searching for text...";
inline constexpr const char* SSearchingInTopic = "Searching for text in Topic:";
inline constexpr const char* SCanNotRetrieveTopic = "Can not retrieve the topic: ";
inline constexpr const char* SSearchTextInName = "The search text is in the topic name and not in the text of the topic.";
inline constexpr const char* SSearchTextGone = "The search text is no longer found in this topic.";
inline constexpr const char* SFileNoLongerExists = "The file no longer exists: ";
inline constexpr const char* STopicNoLongerExists = "The topic no longer exists: ";
inline constexpr const char* STopicContentsChanged =
    "The topic contents seem to have changed. Hence, can't position properly.";
inline constexpr const char* SSearchHelpResource = "SEARCHHELPRTF";
inline constexpr int HitTextShown = 100;     // characters of an excerpt shown in the list
inline constexpr int HitExcerptLength = 300;  // characters of an excerpt at most
inline constexpr int HitHintWidth = 60;

// A query the matcher refuses as written is tried again with " and " between its
// tokens (a phrase is one token), unless the user wrote an operator where a term
// belongs. True when the query (perhaps rewritten) is valid. error, when given,
// receives the matcher's last refusal.
bool ValidateSearchQuery(QString& query, platform::TQueryError* error = nullptr);
// Removes CR and LF from text and puts double quotes around every occurrence of
// word (found without regard to case; CR and LF removed from it too).
QString QuoteWord(const QString& word, const QString& text);
// The excerpt of an occurrence at a 1-based position: from 5 characters before it,
// at most 300 characters, the word quoted.
QString HitSnippet(const QString& topicText, const QString& word, int position);
// Breaks lines ("\r\n") before the width is passed, after a tab, blank, '-' or
// '.'; a run without such a character is left whole.
QString WrapText(const QString& text, int width);
// The search help (RTF), registered as the resource text "SEARCHHELPRTF".
void RegisterSearchHelp();

// The result list: topic rows (name and record number) and, under an expanded
// topic, its occurrences, whose excerpts are made only when they are shown.
class THitTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Occurrence {
        int position = 0;  // 1-based in the topic's plain text
        int length = 0;
    };
    struct TopicRow {
        QString name;
        uint32_t recNum = 0;
        bool hidden = false;
        bool expanded = false;
        QString text;  // the topic's plain text while expanded
        std::vector<Occurrence> occurrences;
    };

    explicit THitTreeModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

    void Clear();
    void AddTopic(const QString& name, uint32_t recNum);
    void SetOccurrences(int row, QString text, std::vector<Occurrence> occurrences);
    void DropOccurrences(int row);
    const std::vector<TopicRow>& Rows() const { return rows_; }
    // The topic row of an index (-1 for none) and, for an occurrence, its number.
    int TopicRowOf(const QModelIndex& index) const;
    int OccurrenceOf(const QModelIndex& index) const;
    QString Excerpt(int row, int occurrence) const;
    QString Word(int row, int occurrence) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override { return 1; }
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TopicRow> rows_;
};

class TSearchPage : public QObject {
    Q_OBJECT
public:
    TSearchPage(TImportFrame& frame, QWidget* parent);

    QWidget* pageSearch = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cbSearchText = nullptr;
    QPushButton* btSearch = nullptr;
    QPushButton* btHelp = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* numHits = nullptr;
    QTreeView* hitTree = nullptr;
    QCheckBox* ckWholeWords = nullptr;
    QCheckBox* ckCaseSensitive = nullptr;
    // The page's controls, for the frame's busy state.
    std::vector<QWidget*> Controls() const;

    void cbSearchTextChange();
    void btSearchClick();
    void ClearSearchResults();
    void hitTreeExpanding(int row);
    void hitTreeCollapsed(int row);
    void hitTreeClick();
    void btHelpClick();

    bool LoadHitTopic(uint32_t recNum, QString& text);
    QString GetTopicFullText(topics::TTopicNode* node);
    void OpenAtHit(const std::string& file, uint32_t recNum, const QString& name, int position, const QString& word);
    void GoToTextPosition(uint32_t recNum, const QString& name, int position, const QString& word);

    THitTreeModel& Model() { return model_; }
    bool eventFilter(QObject* watched, QEvent* event) override;
    const QString& HitTopicText() const { return hitTopicText_; }
    // Topics examined by the last search (for tests of cancelling).
    int TopicsSearched() const { return topicsSearched_; }

private:
    void Guarded(const std::function<void()>& command);
    // The press of a click on an occurrence and, once that click has shown the
    // hit, the rest of a double-click begun with it, which must not land on the
    // topic tree that now lies under the mouse.
    struct HitClick {
        bool pressed = false;
        bool armed = false;
        bool swallowing = false;
        quint64 time = 0;
        QPointF where;
        Qt::MouseButton button = Qt::NoButton;
    };
    void ArmAfterHitClick();
    void Disarm();
    bool SwallowsSecondClick(const QMouseEvent& event);
    // The topic's text; empty when it cannot be read.
    std::string ReadableText(topics::TTopicNode* node);

    TImportFrame& frame_;
    THitTreeModel model_;
    platform::TQueryMatcher FTool;
    topics::TTopicNode* hitTopicNode_ = nullptr;
    QString hitTopicText_;
    int expandedHit_ = -1;
    int topicsSearched_ = 0;
    HitClick hitClick_;
};

}  // namespace app
