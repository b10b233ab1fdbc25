// Opening and closing the topic list's document, and the busy sections.
#include <exception>
#include <filesystem>

#include "common/core/text_utils.h"
#include "platform/core/ui_port.h"
#include "store/compress_errors.h"
#include "store/file_io.h"
#include "store/vkn_file.h"
#include "topics/model/topic_list.h"

namespace topics {

void TVTTopicList::SetODBFileName(const std::string& name) {
    if (open_) throw ETopicListUsage("Can't set file name on active.");
    odbFileName_ = common::Trim(name);
    if (isVknFile() && !odbFileName_.empty()) odbNameGiven_ = true;
}

bool TVTTopicList::IsReadOnly() const {
    return isFileReadOnly_ || isForcedReadOnly || (store_ && store_->NeedsConversion());
}

void TVTTopicList::RequireWritable() const {
    if (IsReadOnly()) throw ETopicListUsage(ReadOnlyFileMessage);
}

void TVTTopicList::RequireActive() const {
    if (!open_) throw ETopicListUsage(InactiveFileMessage);
}

void TVTTopicList::HookStore() {
    store_->OnConverted = [this](store::TKWODB&) {
        if (OnVersionChange) OnVersionChange(*this);
    };
    store_->OnKeyNeeded = [this] { return RequestPassword(); };
}

void TVTTopicList::ReadExtraOptionFlags() {
    store_->CompressTexts = IsCompressOn();
    isCheckList = IsCheckListOn();
    isNumberedList = IsNumberedListOn();
    nameGenChar = GetNameGenChar();
}

void TVTTopicList::OpenStore(bool create) {
    store_ = std::make_unique<store::TKWODB>(true);
    if (!create) {
        store_->HelpDocument = isHelpDocument;
        isFileReadOnly_ = FileIsReadOnly && FileIsReadOnly(odbFileName_);
        store_->ReadOnly = IsReadOnly();
    }
    store_->Open(odbFileName_, create, store::kFirstObjectRecNum);
    HookStore();
}

void TVTTopicList::DeactivateStore() {
    damagedSettings_.clear();  // the store's cache lets its objects go only when no one holds them
    if (!store_) return;
    try {
        if (store_->IsOpen()) store_->Close();
    } catch (const std::exception& e) {
        platform::TellFailure(e);
    }
    store_.reset();
}

// A locked document writes its settings and tree before it is unlocked: freed
// areas are zeroed from the start. Nothing else of the open needs the window
// options, so a record that cannot be read is not told here; a document that has
// a password meets it where the password is asked for.
bool TVTTopicList::StoredCheckTextFound() {
    try {
        if (!store_->ObjectExists(store::kRecWinOptions)) return false;
        const auto options = store_->LoadDetached(*store_, &store::Construct<store::TNvWinOptions>,
                                                  store::kRecWinOptions, true)
                                 .As<store::INvWinOptions>();
        return options && !options->GetWinW().empty();
    } catch (const platform::Exception&) {
        return false;
    }
}

void TVTTopicList::SetActive(bool value) {
    if (value == open_) return;
    if (!value) {
        open_ = false;
        DeactivateStore();
        vknReader_.reset();
        if (isVknFile()) {
            RemoveWorkingStore();
            odbFileName_.clear();
        }
        odbNameGiven_ = false;
        maxEditLength = 0;
        vknTabSize = 8;
        vknSortType = 0;
        Clear();
        return;
    }
    openErrorReported = false;
    if (isVknFile()) MakeWorkingStore();
    if (odbFileName_.empty()) throw ETopicListUsage("File name not set.");
    DeactivateStore();
    Clear();
    try {
        bool readOptions = true;
        try {
            const bool create = !store::DocumentExists(odbFileName_);
            OpenStore(create);
            // Loading the order asks after every topic's item.
            if (!create) store_->IndexAllRecords();
        } catch (const platform::Exception&) {
            open_ = false;
            const bool inUse = store_ && store_->InUse();
            const bool denied = store_ && store_->AccessDenied();
            if ((inUse || denied) && store_->TryOpen(odbFileName_)) {
                platform::TellInfo(denied ? "The file will be opened for viewing only as you do not have permission "
                                            "to write to the file."
                                          : "The file will be opened for viewing only as it is already being viewed "
                                            "by a Varnook Viewer application.");
                isForcedReadOnly = true;
                store_->ReadOnly = true;
                store_->Open(odbFileName_, false, store::kFirstObjectRecNum);
                HookStore();
                readOptions = false;
            } else {
                openErrorReported = store_ && store_->OpenFailed();
                throw;
            }
        }
        const bool checkTextFound = StoredCheckTextFound();
        if (checkTextFound) store_->SetKeepProtected(true);
        shared_.structureHandlersAttached = false;
        open_ = true;  // the tree reaches its store through theKWODB while loading
        try {
            if (checkTextFound && passwordBeforeLoading && !isVknFile() && !RequestPassword())
                throw store::EInvalidKey();
            // Options the file lacks are made and written: only once the password is right.
            if (readOptions) ReadExtraOptionFlags();
            if (isVknFile()) {
                LoadVknDocument();
            } else {
                // Nothing is written before a password the document has is given.
                TellDamagedSettings(!IsReadOnly() && (!checkTextFound || store_->Key() != 0));
                LoadTopicOrder();
            }
        } catch (...) {
            UpdateTreeLines();
            shared_.structureHandlersAttached = true;
            throw;
        }
        UpdateTreeLines();
        shared_.structureHandlersAttached = true;
    } catch (...) {
        // A failed activation leaves nothing open: the file and its lock go.
        open_ = false;
        shared_.structureHandlersAttached = false;
        DeactivateStore();
        vknReader_.reset();
        if (isVknFile()) {
            RemoveWorkingStore();
            // A given name was refused when a file was there: this one is ours.
            std::error_code ec;
            if (odbNameGiven_) std::filesystem::remove(odbFileName_, ec);
            else odbFileName_.clear();
            odbNameGiven_ = false;
        }
        Clear();
        throw;
    }
    if (isVknFile()) {
        if (odbNameGiven_) {
            VKNFileName.clear();
            isFileReadOnly_ = false;
        } else {
            maxEditLength = 255;
        }
    }
}

void TVTTopicList::SaveAndFlush(bool saveTree) {
    if (!open_) return;
    if (saveTree) SaveTree();
    store_->Flush();
}

void TVTTopicList::BeginBusy() {
    if (busyCount_++ == 0) tree_.BeginUpdate();
}

void TVTTopicList::EndBusy() {
    if (busyCount_ == 0) return;
    if (--busyCount_ == 0) tree_.EndUpdate();
}

void TVTTopicList::EndBusyAfterFailure() noexcept {
    try {
        EndBusy();
    } catch (...) {
    }
}

void TVTTopicList::Clear() {
    isprotectedFile = false;
    checksChanged = false;
    isCheckList = false;
    isNumberedList = false;
    nameGenChar = '.';
    hiddenCount = 0;
    const bool wereAttached = shared_.structureHandlersAttached;
    shared_.structureHandlersAttached = false;
    ClearTree();
    shared_.structureHandlersAttached = wereAttached;
    topicsCount = 0;
}

}  // namespace topics
