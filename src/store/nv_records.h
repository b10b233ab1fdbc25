/*
 * Declares the interfaces through which callers reach the persisted records, and the
 * TNvRecord-based classes that hold the records' fields and stream them. Each concrete class
 * supplies ClassName, Init, CompareTo and the WriteProperties/ReadProperty pair that the stream
 * format needs. Setters that go through Assign mark the object changed only on a real difference.
 * The plain setters (ids, positions, selection, editor, owner list, option lines) store the value
 * without marking, so changing only those does not make the record count as changed. TNvListData
 * also carries an unreadable flag, which the store checks before it writes a text back.
 */
#pragma once
// The persistent record classes: topic item, topic text, list settings, extra
// options and window options. Each is written to its record as a component stream
// ("TPF0", class name, empty component name, `Tag` when not 0, `groupId`, the
// published properties in declaration order, then the properties the class
// defines itself, a 0 ending the properties and a 0 ending the children).
// No published property has a default that suppresses it: all are written.
// Colours with a name are written as identifiers ("clWindow"), others as integers.
// `Init` sets the defaults before a stored stream overwrites what it holds.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/colors.h"
#include "store/kw_object.h"

namespace store {

using platform::TColor;

// A rectangle of four signed 32-bit edges with memberwise equality, which Assign needs to tell
// whether a new rectangle differs from the stored one.
struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TRect&) const = default;
};

// The control that shows a topic item; told when the item is renamed.
class TNvItemEditor {
public:
    virtual ~TNvItemEditor() = default;
    virtual void ItemRenamed(const std::string& newName) = 0;
};

// The marker that the item's name reader puts before a name stored as UTF-8.
constexpr const char* kUtf8NameMarker = "#UTF8#";
// Byte size of the block that SetPickFormat and GetPickFormat exchange; the std::array type fixes
// this size, so a block of any other length cannot be passed.
constexpr size_t kPickFormatSize = 272;
using TPickFormat = std::array<uint8_t, kPickFormatSize>;

class INvListItem : public virtual IKWObject {
public:
    virtual void SetDataObjectId(int32_t v) = 0;
    virtual int32_t GetDataObjectId() = 0;
    virtual void SetVknDataId(int32_t v) = 0;
    virtual int32_t GetVknDataId() = 0;
    virtual void SetChangedVknDataId(int32_t v) = 0;
    virtual int32_t GetChangedVknDataId() = 0;
    virtual void SetItemName(const std::string& v) = 0;
    virtual std::string GetItemName() = 0;
    virtual void SetLevel(int32_t v) = 0;
    virtual int32_t GetLevel() = 0;
    virtual void SetEditor(TNvItemEditor* v) = 0;
    virtual TNvItemEditor* GetEditor() = 0;
    // The topic tree the item belongs to (opaque here).
    virtual void* GetOwnerList() = 0;
    virtual void SetOwnerList(void* v) = 0;
    virtual int32_t GetIntOption() = 0;
    virtual void SetIntOption(int32_t v) = 0;
    virtual void SetWinColor(TColor v) = 0;
    virtual TColor GetWinColor() = 0;
    virtual void SetColor(TColor v) = 0;
    virtual TColor GetColor() = 0;
    virtual void SetPinFlag(bool v) = 0;
    virtual bool GetPinFlag() = 0;
    virtual void SetWordWrapFlag(bool v) = 0;
    virtual bool GetWordWrapFlag() = 0;
    virtual void SetDimsReadable(bool v) = 0;
    virtual bool GetDimsReadable() = 0;
    virtual void SetDimsRect(const TRect& v) = 0;
    virtual TRect GetDimsRect() = 0;
    virtual void SetIsFirstFlag(bool v) = 0;
    virtual bool GetIsFirstFlag() = 0;
    virtual void SetIsToDeleteAfterMove(bool v) = 0;
    virtual bool GetIsToDeleteAfterMove() = 0;
    virtual void SetNextObjectId(int32_t v) = 0;
    virtual int32_t GetNextObjectId() = 0;
    virtual void SetTopPos(int32_t v) = 0;
    virtual int32_t GetTopPos() = 0;
    virtual void SetSelStart(int32_t v) = 0;
    virtual int32_t GetSelStart() = 0;
    virtual void SetSelLength(int32_t v) = 0;
    virtual int32_t GetSelLength() = 0;
    virtual void AssignFromVKN(const Ref<INvListItem>& other) = 0;
};

class IKWOText : public virtual IKWObject {
public:
    virtual void SetText(const std::string& text) = 0;
    virtual std::string GetText() = 0;
};

class INvListMisc : public virtual IKWObject {
public:
    virtual void SetX(int32_t v) = 0;
    virtual int32_t GetX() = 0;
    virtual void SetY(int32_t v) = 0;
    virtual int32_t GetY() = 0;
    virtual void SetW(int32_t v) = 0;
    virtual int32_t GetW() = 0;
    virtual void SetH(int32_t v) = 0;
    virtual int32_t GetH() = 0;
    virtual void SetTopIndex(uint32_t v) = 0;
    virtual uint32_t GetTopIndex() = 0;
    virtual void SetNamePrefixType(int32_t v) = 0;
    virtual int32_t GetNamePrefixType() = 0;
    virtual void SetUserSortType(int32_t v) = 0;
    virtual int32_t GetUserSortType() = 0;
    virtual void SetPinFlag(bool v) = 0;
    virtual bool GetPinFlag() = 0;
    virtual void SetShowJumpsFlag(bool v) = 0;
    virtual bool GetShowJumpsFlag() = 0;
    virtual void SetNoTabbedEditorsFlag(bool v) = 0;
    virtual bool GetNoTabbedEditorsFlag() = 0;
    virtual void SetPlainTextFlag(bool v) = 0;
    virtual bool GetPlainTextFlag() = 0;
    virtual void SetRestoreFlag(bool v) = 0;
    virtual bool GetRestoreFlag() = 0;
    virtual void SetGlobalRestoreFlag(bool v) = 0;
    virtual bool GetGlobalRestoreFlag() = 0;
    virtual void SetShownTopic(uint32_t v) = 0;
    virtual uint32_t GetShownTopic() = 0;
    virtual void SetShownTopicSelStart(int32_t v) = 0;
    virtual int32_t GetShownTopicSelStart() = 0;
    virtual void SetShownTopicSelLength(int32_t v) = 0;
    virtual int32_t GetShownTopicSelLength() = 0;
    virtual void SetShownTopicTopPos(int32_t v) = 0;
    virtual int32_t GetShownTopicTopPos() = 0;
    virtual void SetListWidth(int32_t v) = 0;
    virtual int32_t GetListWidth() = 0;
    virtual void SetIsMaxFlag(bool v) = 0;
    virtual bool GetIsMaxFlag() = 0;
    virtual void SetIsListBoldFlag(bool v) = 0;
    virtual bool GetIsListBoldFlag() = 0;
    virtual void SetListFontSize(int32_t v) = 0;
    virtual int32_t GetListFontSize() = 0;
    virtual void SetListFontName(const std::string& v) = 0;
    virtual std::string GetListFontName() = 0;
    virtual void SetListOfSelItems(const std::string& v) = 0;
    virtual std::string GetListOfSelItems() = 0;
    virtual void SetListOfOpenItems(const std::string& v) = 0;
    virtual std::string GetListOfOpenItems() = 0;
    virtual void SetListOfActiveItems(const std::string& v) = 0;
    virtual std::string GetListOfActiveItems() = 0;
    virtual void SetTabSize(int32_t v) = 0;
    virtual int32_t GetTabSize() = 0;
    virtual void SetListColor(TColor v) = 0;
    virtual TColor GetListColor() = 0;
    virtual void ClearOpenState() = 0;
    virtual void AssignFromVKN(const Ref<INvListMisc>& other) = 0;
};

class INvExtraOptions : public virtual IKWObject {
public:
    virtual void SetValues(const std::vector<std::string>& lines) = 0;
    virtual std::vector<std::string> GetValues() = 0;
    virtual std::string GetValue(const std::string& name) = 0;
    virtual void SetValue(const std::string& name, const std::string& value) = 0;
    virtual int32_t GetInt(const std::string& name) = 0;
    virtual void SetInt(const std::string& name, int32_t value) = 0;
    virtual void SetPickFormat(const TPickFormat& block) = 0;
    virtual TPickFormat GetPickFormat() = 0;
};

class INvWinOptions : public virtual IKWObject {
public:
    virtual void SetWinW(const std::string& v) = 0;
    virtual std::string GetWinW() = 0;
    virtual void SetWinH(const std::string& v) = 0;
    virtual std::string GetWinH() = 0;
};

// What the record classes share: setters that mark the object changed only
// when the value differs.
class TNvRecord : public TKWObject {
protected:
    // Stores the value in every case, but calls MarkChanged only when marksChanged is set and the
    // old value differs, so T needs an operator== (TRect defaults one). Example: calling
    // SetPinFlag(true) on a flag that is already true stores true again and leaves the changed
    // state as it was.
    template <class T>
    void Assign(T& field, const T& value, bool marksChanged) {
        if (marksChanged && !(field == value)) MarkChanged();
        field = value;
    }
};

// Only the window colour, item colour, pin flag, word-wrap flag and rectangle setters mark the
// item changed; the other inline setters just store their value.
class TNvListItem : public TNvRecord, public virtual INvListItem {
public:
    std::string ClassName() const override { return "TNvListItem"; }
    void Init() override;
    // Uses the base TKWObject comparison, while every other record class here returns 0 and so
    // treats all its objects as equal.
    int CompareTo(const Ref<IKWObject>& other) override { return TKWObject::CompareTo(other); }

    void SetDataObjectId(int32_t v) override { dataObjectId_ = v; }
    int32_t GetDataObjectId() override { return dataObjectId_; }
    void SetVknDataId(int32_t v) override { vknDataId_ = v; }
    int32_t GetVknDataId() override { return vknDataId_; }
    void SetChangedVknDataId(int32_t v) override { changedVknDataId_ = v; }
    int32_t GetChangedVknDataId() override { return changedVknDataId_; }
    void SetItemName(const std::string& v) override;
    std::string GetItemName() override { return itemName_; }
    // Returns a reference, so a caller can inspect a very long name without the copy that
    // GetItemName's by-value return makes.
    const std::string& ItemName() const { return itemName_; }
    void SetLevel(int32_t v) override { level_ = v; }
    int32_t GetLevel() override { return level_; }
    void SetEditor(TNvItemEditor* v) override { editor_ = v; }
    TNvItemEditor* GetEditor() override { return editor_; }
    void* GetOwnerList() override { return ownerList_; }
    void SetOwnerList(void* v) override { ownerList_ = v; }
    int32_t GetIntOption() override { return intOption_; }
    void SetIntOption(int32_t v) override { intOption_ = v; }
    void SetWinColor(TColor v) override { Assign(winColor_, v, true); }
    TColor GetWinColor() override { return winColor_; }
    void SetColor(TColor v) override { Assign(color_, v, true); }
    TColor GetColor() override { return color_; }
    void SetPinFlag(bool v) override { Assign(pinFlag_, v, true); }
    bool GetPinFlag() override { return pinFlag_; }
    void SetWordWrapFlag(bool v) override { Assign(wordWrapFlag_, v, true); }
    bool GetWordWrapFlag() override { return wordWrapFlag_; }
    void SetDimsReadable(bool v) override { dimsReadable_ = v; }
    bool GetDimsReadable() override { return dimsReadable_; }
    void SetDimsRect(const TRect& v) override { Assign(dimsRect_, v, true); }
    TRect GetDimsRect() override;
    void SetIsFirstFlag(bool v) override { isFirstFlag_ = v; }
    bool GetIsFirstFlag() override { return isFirstFlag_; }
    void SetIsToDeleteAfterMove(bool v) override { isToDeleteAfterMove_ = v; }
    bool GetIsToDeleteAfterMove() override { return isToDeleteAfterMove_; }
    void SetNextObjectId(int32_t v) override { nextObjectId_ = v; }
    int32_t GetNextObjectId() override { return nextObjectId_; }
    void SetTopPos(int32_t v) override { toppos_ = v; }
    int32_t GetTopPos() override { return toppos_; }
    void SetSelStart(int32_t v) override { selStart_ = v; }
    int32_t GetSelStart() override { return selStart_; }
    void SetSelLength(int32_t v) override { selLength_ = v; }
    int32_t GetSelLength() override { return selLength_; }
    void AssignFromVKN(const Ref<INvListItem>& other) override;

    void WriteProperties(platform::TWriter& writer) const override;
    bool ReadProperty(platform::TReader& reader, const std::string& name) override;

private:
    friend struct TNvListItemTable;
    int32_t dataObjectId_ = 0, vknDataId_ = 0, changedVknDataId_ = 0;
    // Defaults: the window colour starts as clWindow and the item colour as clNone; wordWrapFlag_
    // starts true and every other flag starts false.
    TColor winColor_ = platform::clWindow, color_ = platform::clNone;
    bool pinFlag_ = false, wordWrapFlag_ = true;
    int32_t toppos_ = 0, selStart_ = 0, selLength_ = 0;
    bool isFirstFlag_ = false;
    int32_t nextObjectId_ = 0;
    bool isToDeleteAfterMove_ = false;
    int32_t level_ = 0;
    // Starts with all four edges at 0.
    TRect dimsRect_;
    std::string itemName_;
    // Not deleted with the item, since the class has only the implicit destructor; the pointer
    // stays as set until SetEditor replaces it.
    TNvItemEditor* editor_ = nullptr;
    void* ownerList_ = nullptr;
    int32_t intOption_ = 0;
    bool dimsReadable_ = false;
};

// Holds a topic's text. After the store has finished reading, the object holds the plain text. The
// stored form (compressed or raw) exists only in the stream that SaveToStreamAs builds. Between
// the stream read and the store's decrypt step, the object briefly holds the stored form.
class TNvListData : public TNvRecord, public virtual IKWOText {
public:
    std::string ClassName() const override { return "TNvListData"; }
    // Lets the store reach the text object from a generic object; the store skips all text
    // handling when this yields null.
    TNvListData* AsTopicText() noexcept override { return this; }
    // Clears the text only; unreadable_ keeps whatever value it had.
    void Init() override { stringVal_.clear(); }
    int CompareTo(const Ref<IKWObject>&) override { return 0; }
    void SetText(const std::string& text) override;
    std::string GetText() override { return stringVal_; }

    void WriteProperties(platform::TWriter& writer) const override;
    bool ReadProperty(platform::TReader& reader, const std::string& name) override;
    // The record's stream with `stored` (the text's stored form) as its text; the
    // object keeps its plain text whatever happens on the way.
    virtual std::vector<uint8_t> SaveToStreamAs(const std::string& stored) const;

    // Set when the stored text could not be turned back into plain text: the
    // object then holds no plain text and is never written back over its record.
    bool Unreadable() const { return unreadable_; }
    void SetUnreadable(bool value) { unreadable_ = value; }

private:
    friend class TStoredTextView;
    // Takes the text to write as a parameter and is const, so SaveToStreamAs can stream a stored
    // form without touching stringVal_.
    void WritePropertiesWith(platform::TWriter& writer, const std::string& text) const;

    std::string stringVal_;
    // Stays false unless SetUnreadable is called; the store sets it when decryption fails and
    // refuses to save such an object.
    bool unreadable_ = false;
};

// Only the name prefix and sort types, the six flags, the max and bold flags, the font size and
// name, the tab size and the list colour mark the record changed. Geometry, top index, item lists,
// list width and shown-topic state are stored without marking.
class TNvListMisc : public TNvRecord, public virtual INvListMisc {
public:
    std::string ClassName() const override { return "TNvListMisc"; }
    void Init() override;
    int CompareTo(const Ref<IKWObject>&) override { return 0; }

    void SetX(int32_t v) override { x_ = v; }
    int32_t GetX() override { return x_; }
    void SetY(int32_t v) override { y_ = v; }
    int32_t GetY() override { return y_; }
    void SetW(int32_t v) override { w_ = v; }
    int32_t GetW() override { return w_; }
    void SetH(int32_t v) override { h_ = v; }
    int32_t GetH() override { return h_; }
    void SetTopIndex(uint32_t v) override { topIndex_ = v; }
    uint32_t GetTopIndex() override { return topIndex_; }
    void SetNamePrefixType(int32_t v) override { Assign(namePrefixType_, v, true); }
    int32_t GetNamePrefixType() override { return namePrefixType_; }
    void SetUserSortType(int32_t v) override { Assign(userSortType_, v, true); }
    int32_t GetUserSortType() override { return userSortType_; }
    void SetPinFlag(bool v) override { Assign(pinFlag_, v, true); }
    bool GetPinFlag() override { return pinFlag_; }
    void SetShowJumpsFlag(bool v) override { Assign(showJumpsFlag_, v, true); }
    bool GetShowJumpsFlag() override { return showJumpsFlag_; }
    void SetNoTabbedEditorsFlag(bool v) override { Assign(noTabbedEditorsFlag_, v, true); }
    bool GetNoTabbedEditorsFlag() override { return noTabbedEditorsFlag_; }
    void SetPlainTextFlag(bool v) override { Assign(plainTextFlag_, v, true); }
    bool GetPlainTextFlag() override { return plainTextFlag_; }
    void SetRestoreFlag(bool v) override { Assign(restoreFlag_, v, true); }
    bool GetRestoreFlag() override { return restoreFlag_; }
    void SetGlobalRestoreFlag(bool v) override { Assign(globalRestoreFlag_, v, true); }
    bool GetGlobalRestoreFlag() override { return globalRestoreFlag_; }
    void SetShownTopic(uint32_t v) override { shownTopic_ = v; }
    uint32_t GetShownTopic() override { return shownTopic_; }
    void SetShownTopicSelStart(int32_t v) override { shownTopicSelStart_ = v; }
    int32_t GetShownTopicSelStart() override { return shownTopicSelStart_; }
    void SetShownTopicSelLength(int32_t v) override { shownTopicSelLength_ = v; }
    int32_t GetShownTopicSelLength() override { return shownTopicSelLength_; }
    void SetShownTopicTopPos(int32_t v) override { shownTopicTopPos_ = v; }
    int32_t GetShownTopicTopPos() override { return shownTopicTopPos_; }
    void SetListWidth(int32_t v) override { listWidth_ = v; }
    int32_t GetListWidth() override { return listWidth_; }
    void SetIsMaxFlag(bool v) override { Assign(isMaxFlag_, v, true); }
    bool GetIsMaxFlag() override { return isMaxFlag_; }
    void SetIsListBoldFlag(bool v) override { Assign(isListBoldFlag_, v, true); }
    bool GetIsListBoldFlag() override { return isListBoldFlag_; }
    void SetListFontSize(int32_t v) override { Assign(listFontSize_, v, true); }
    int32_t GetListFontSize() override { return listFontSize_; }
    void SetListFontName(const std::string& v) override { Assign(listFontName_, v, true); }
    std::string GetListFontName() override { return listFontName_; }
    void SetListOfSelItems(const std::string& v) override { listOfSelItems_ = v; }
    std::string GetListOfSelItems() override { return listOfSelItems_; }
    void SetListOfOpenItems(const std::string& v) override { listOfOpenItems_ = v; }
    std::string GetListOfOpenItems() override { return listOfOpenItems_; }
    void SetListOfActiveItems(const std::string& v) override { listOfActiveItems_ = v; }
    std::string GetListOfActiveItems() override { return listOfActiveItems_; }
    void SetTabSize(int32_t v) override { Assign(tabSize_, v, true); }
    int32_t GetTabSize() override { return tabSize_; }
    void SetListColor(TColor v) override { Assign(listColor_, v, true); }
    TColor GetListColor() override { return listColor_; }
    void ClearOpenState() override;
    void AssignFromVKN(const Ref<INvListMisc>& other) override;

    void WriteProperties(platform::TWriter& writer) const override;
    bool ReadProperty(platform::TReader& reader, const std::string& name) override;

private:
    friend struct TNvListMiscTable;
    int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
    // Starts with all bits set, as shownTopic_ does, while the other numbers start at 0.
    uint32_t topIndex_ = 0xFFFFFFFFu;
    int32_t namePrefixType_ = 0, userSortType_ = 0;
    bool pinFlag_ = false, showJumpsFlag_ = false, noTabbedEditorsFlag_ = false, plainTextFlag_ = false,
         restoreFlag_ = false, globalRestoreFlag_ = false;
    int32_t listWidth_ = 0;
    bool isMaxFlag_ = false, isListBoldFlag_ = false;
    // Other defaults: font size 8 with the named font, tab size 8, and list colour clBtnFace.
    int32_t listFontSize_ = 8;
    std::string listFontName_ = "Arial";
    std::string listOfSelItems_, listOfOpenItems_, listOfActiveItems_;
    uint32_t shownTopic_ = 0xFFFFFFFFu;
    int32_t shownTopicSelStart_ = 0, shownTopicSelLength_ = 0, shownTopicTopPos_ = 0;
    int32_t tabSize_ = 8;
    TColor listColor_ = platform::clBtnFace;
};

// Keeps name-keyed options as text lines in values_, plus a separate pick-format string. SetValues
// replaces every line at once and does not mark the record changed.
class TNvExtraOptions : public TNvRecord, public virtual INvExtraOptions {
public:
    std::string ClassName() const override { return "TNvExtraOptions"; }
    void Init() override;
    int CompareTo(const Ref<IKWObject>&) override { return 0; }

    void SetValues(const std::vector<std::string>& lines) override { values_ = lines; }
    std::vector<std::string> GetValues() override { return values_; }
    std::string GetValue(const std::string& name) override;
    void SetValue(const std::string& name, const std::string& value) override;
    int32_t GetInt(const std::string& name) override;
    void SetInt(const std::string& name, int32_t value) override;
    void SetPickFormat(const TPickFormat& block) override;
    TPickFormat GetPickFormat() override;

    void WriteProperties(platform::TWriter& writer) const override;
    bool ReadProperty(platform::TReader& reader, const std::string& name) override;

private:
    int IndexOfName(const std::string& name) const;
    std::vector<std::string> values_;
    std::string strnvpickformat_;
};

// Holds two window size strings. Init empties both, and the setters store a value without marking
// the record changed.
class TNvWinOptions : public TNvRecord, public virtual INvWinOptions {
public:
    std::string ClassName() const override { return "TNvWinOptions"; }
    void Init() override {
        winW_.clear();
        winH_.clear();
    }
    int CompareTo(const Ref<IKWObject>&) override { return 0; }
    void SetWinW(const std::string& v) override { winW_ = v; }
    std::string GetWinW() override { return winW_; }
    void SetWinH(const std::string& v) override { winH_ = v; }
    std::string GetWinH() override { return winH_; }

    void WriteProperties(platform::TWriter& writer) const override;
    bool ReadProperty(platform::TReader& reader, const std::string& name) override;

private:
    std::string winW_, winH_;
};

// Registers TNvListItem and TNvListData with the class registry (idempotent).
void RegisterRecordClasses();

// A name stored as UTF-8, in the document code page (unmappable characters '?').
std::string Utf8ToDocumentText(const std::string& utf8);

}  // namespace store
