#pragma once
// Persistent objects and their reference counting.
//
// Every persistent object derives from TKWObject and is reached through
// reference-counted interfaces (`Ref<I>`), as the document's objects always were:
// `_AddRef`/`_Release` count references, and the store's cache holds one of them.
// When a release leaves only the cache's reference, the object leaves the cache
// and dies (unless KeepCached); an object marked by `Delete` takes its record with
// it when it dies. `_Release` never throws: failures go to the UiPort.
//
// Interfaces are abstract classes with virtual bases, so an object answers each
// of them exactly once; `Ref<I>::As<J>()` is QueryInterface (empty when the object
// does not implement J).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/streaming.h"

namespace store {

class TKWODB;
class TKWObject;
class TNvListData;

class EKWODBObjectInUse : public platform::Exception {
public:
    EKWODBObjectInUse() : Exception("The object is in use outside the database.") {}
};

class EDataCorrupted : public platform::Exception {
public:
    explicit EDataCorrupted(const std::string& message = "problem") : Exception(message) {}
};

class IInterface {
public:
    virtual int _AddRef() noexcept = 0;
    virtual int _Release() noexcept = 0;
    // The object behind the interface, without a type lookup.
    virtual TKWObject* Object() noexcept = 0;

protected:
    virtual ~IInterface() = default;
};

// An interface reference: holds one count on the object for its lifetime.
template <class I>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    explicit Ref(I* p) : p_(p) {
        if (p_) p_->_AddRef();
    }
    Ref(const Ref& other) : Ref(other.p_) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class J, class = std::enable_if_t<std::is_convertible_v<J*, I*>>>
    Ref(const Ref<J>& other) : Ref(static_cast<I*>(other.get())) {}
    ~Ref() { reset(); }

    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    void reset() noexcept {
        if (I* p = std::exchange(p_, nullptr)) p->_Release();
    }

    I* get() const { return p_; }
    I* operator->() const { return p_; }
    I& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const Ref& other) const { return p_ == other.p_; }

    // QueryInterface: the object's J, or empty when it has none.
    template <class J>
    Ref<J> As() const {
        return Ref<J>(p_ ? dynamic_cast<J*>(p_) : nullptr);
    }

private:
    I* p_ = nullptr;
};

class IKWObject;

class IKWOSortable : public virtual IInterface {
public:
    virtual int CompareTo(const Ref<IKWObject>& other) = 0;
    virtual void Init() = 0;
};

class IKWOPersistent : public virtual IInterface {
public:
    virtual std::vector<uint8_t> SaveToStream() = 0;
    virtual TKWODB* GetDB() = 0;
    virtual void SetDB(TKWODB* db) = 0;
    virtual int32_t GetGroupId() = 0;
    virtual void SetGroupId(int32_t group) = 0;
};

class IKWObject : public virtual IInterface {
public:
    virtual void Save() = 0;
    virtual void Delete() = 0;
    virtual bool CheckNotInUse() = 0;
    virtual int32_t GetRecNum() = 0;
    virtual void SetRecNum(int32_t recNum) = 0;
    virtual bool GetKeepCached() = 0;
    virtual void SetKeepCached(bool keep) = 0;
    virtual int GetRefCount() = 0;
    virtual void SetChanged(bool changed) = 0;
    virtual bool GetChanged() = 0;
};

// Base of every persistent object. Instances live on the heap and die through
// their last `_Release`; make them with `TKWODB::NewObject`/`GetObject`.
class TKWObject : public platform::TComponent,
                  public virtual IKWObject,
                  public virtual IKWOSortable,
                  public virtual IKWOPersistent {
public:
    TKWObject() = default;
    TKWObject(const TKWObject&) = delete;
    TKWObject& operator=(const TKWObject&) = delete;

    int _AddRef() noexcept override;
    int _Release() noexcept override;
    TKWObject* Object() noexcept override { return this; }
    // The topic text this object is, without a type lookup (nullptr for any other record).
    virtual TNvListData* AsTopicText() noexcept { return nullptr; }

    // IKWOSortable
    int CompareTo(const Ref<IKWObject>& other) override;
    void Init() override {}
    // IKWOPersistent
    std::vector<uint8_t> SaveToStream() override;
    TKWODB* GetDB() override { return db_; }
    void SetDB(TKWODB* db) override;
    int32_t GetGroupId() override { return groupId_; }
    void SetGroupId(int32_t group) override { groupId_ = group; }
    // IKWObject
    void Save() override;
    void Delete() override;
    bool CheckNotInUse() override;
    int32_t GetRecNum() override { return recNum_; }
    void SetRecNum(int32_t recNum) override { recNum_ = recNum; }
    bool GetKeepCached() override { return keepCached_; }
    void SetKeepCached(bool keep) override { keepCached_ = keep; }
    int GetRefCount() override { return refCount_; }
    void SetChanged(bool changed) override { changed_ = changed; }
    bool GetChanged() override { return changed_; }

    // Stands in for a stored record that could not be read: saving it writes
    // nothing until this is cleared (the record is then written anew).
    bool KeptUnwritten() const { return keptUnwritten_; }
    void SetKeptUnwritten(bool value) { keptUnwritten_ = value; }

    // Streaming: `groupId` is the first published property after the inherited ones.
    void WriteProperties(platform::TWriter& writer) const override;
    bool ReadProperty(platform::TReader& reader, const std::string& name) override;

protected:
    ~TKWObject() override;
    void MarkChanged() { changed_ = true; }

private:
    friend class TKWODB;

    int refCount_ = 0;
    int32_t groupId_ = 0;
    TKWODB* db_ = nullptr;
    int32_t recNum_ = 0;
    bool keepCached_ = false;
    bool deletePending_ = false;
    bool changed_ = false;
    bool keptUnwritten_ = false;
};

// The class argument of the store's object operations: makes an instance with no owner.
using TKWObjectClass = TKWObject* (*)();

template <class T>
TKWObject* Construct() {
    return new T();
}

// The TKWObject behind an interface reference (nullptr for none).
TKWObject* ObjectOf(IInterface* intf);
template <class I>
TKWObject* ObjectOf(const Ref<I>& ref) {
    return ObjectOf(static_cast<IInterface*>(ref.get()));
}

}  // namespace store
