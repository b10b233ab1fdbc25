/*
 * Implements TKWObject's reference counting, store membership and streaming. _Release treats a
 * count of 1 as the cache's last hold and asks the store to uncache the object. At 0 it deletes
 * the object, first removing its record when Delete marked it. SetDB and the destructor keep the
 * store's Attach/Detach list in step with db_.
 */
#include "store/kw_object.h"

#include "platform/core/ui_port.h"
#include "store/object_store.h"

namespace store {

TKWObject* ObjectOf(IInterface* intf) { return intf ? intf->Object() : nullptr; }

TKWObject::~TKWObject() {
    if (db_) db_->Detach(this);
}

int TKWObject::_AddRef() noexcept { return ++refCount_; }

int TKWObject::_Release() noexcept {
    const int count = --refCount_;
    if (count == 1) {
        // The one reference left is taken to be the cache's: leaving the cache ends
        // the object. Only the cache's own entry for this very object is dropped.
        if (!keepCached_ && recNum_ != 0 && db_ && db_->IsCached(recNum_, this)) {
            try {
                db_->Uncache(recNum_);
                return 0;
            } catch (const std::exception& e) {
                // If Uncache fails, the error goes to the UiPort and the count of 1 is returned,
                // so the object stays where it was.
                platform::TellError(e.what());
            }
        }
        return count;
    }
    if (count == 0) {
        // Delete sets deletePending_ only on objects with a record number, so a new object that
        // was never saved is simply freed.
        if (deletePending_ && recNum_ != 0 && db_) {
            try {
                db_->DeleteObjectRecord(recNum_);  // shows the file error dialog itself
            } catch (const platform::Exception&) {
            } catch (const std::exception& e) {
                platform::TellError(e.what());
            }
        }
        delete this;
    }
    return count;
}

int TKWObject::CompareTo(const Ref<IKWObject>& other) {
    const int32_t theirs = other->GetRecNum();
    // The result is positive when the other object's record number is larger and negative when it
    // is smaller.
    if (theirs > recNum_) return 1;
    if (theirs < recNum_) return -1;
    return 0;
}

std::vector<uint8_t> TKWObject::SaveToStream() { return platform::WriteComponentToBytes(*this); }

void TKWObject::SetDB(TKWODB* db) {
    if (db == db_) return;
    if (db_) db_->Detach(this);
    db_ = db;
    if (db_) db_->Attach(this);
}

void TKWObject::Save() {
    if (!db_) throw platform::Exception("The object belongs to no database.");
    db_->SaveObject(Ref<IKWObject>(this));
}

void TKWObject::Delete() {
    if (recNum_ == 0) return;
    deletePending_ = true;
    keepCached_ = false;
}

bool TKWObject::CheckNotInUse() {
    if (refCount_ >= 2) throw EKWODBObjectInUse();
    return true;
}

void TKWObject::WriteProperties(platform::TWriter& writer) const {
    TComponent::WriteProperties(writer);
    writer.WritePropName("groupId");
    writer.WriteInteger(groupId_);
}

bool TKWObject::ReadProperty(platform::TReader& reader, const std::string& name) {
    if (TComponent::ReadProperty(reader, name)) return true;
    // Only a seven-letter name can be groupId. It is folded to lower case in ASCII only, so
    // matching ignores ASCII case.
    if (name.size() == 7) {
        std::string folded = name;
        for (char& c : folded)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (folded == "groupid") {
            groupId_ = reader.ReadInteger();
            return true;
        }
    }
    return false;
}

}  // namespace store
