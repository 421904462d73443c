#pragma once
// Base of every table definition (field, index, constraint) and of their
// owning lists. A definition has a name (at most 255 characters), an object
// identifier handed out by storage (-1 while new) and two transient
// attributes that Assign copies but the stream never carries.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

class TQdrMetaObjectDef {
public:
    TQdrMetaObjectDef() = default;
    virtual ~TQdrMetaObjectDef() = default;

    std::string Name;
    int32_t ObjectID = -1;
    std::string TransientText;
    int32_t TransientNumber = -1;

    void SetName(const std::string& name);

    virtual void Assign(const TQdrMetaObjectDef& source);
    // Common head: short string name, int32 object identifier.
    virtual void LoadFromStream(ByteReader& r);
    virtual void SaveToStream(ByteWriter& w) const;
    // A fresh, empty definition of the same class (used to copy lists).
    virtual std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const = 0;
    virtual std::string ClassName() const { return "TQdrMetaObjectDef"; }

protected:
    TQdrMetaObjectDef(const TQdrMetaObjectDef&) = default;
    TQdrMetaObjectDef& operator=(const TQdrMetaObjectDef&) = default;
};

// An ordered list that owns its definitions.
class TQdrMetaObjectDefs {
public:
    TQdrMetaObjectDefs() = default;
    virtual ~TQdrMetaObjectDefs() = default;
    TQdrMetaObjectDefs(const TQdrMetaObjectDefs&) = delete;
    TQdrMetaObjectDefs& operator=(const TQdrMetaObjectDefs&) = delete;

    virtual int Count() const { return int(items_.size()); }
    virtual TQdrMetaObjectDef& AddOwned(std::unique_ptr<TQdrMetaObjectDef> def);
    // Creates a definition of the list's own kind and appends it; the base
    // list has no kind and raises native error 30339.
    virtual TQdrMetaObjectDef& CreateAndAdd();
    // int32 count, then each definition.
    virtual void LoadFromStream(ByteReader& r);
    virtual void SaveToStream(ByteWriter& w) const;
    virtual void Assign(const TQdrMetaObjectDefs& other);
    virtual void Delete(int index);
    virtual void Insert(int index, std::unique_ptr<TQdrMetaObjectDef> def);
    virtual void Move(int from, int to);
    virtual void Clear() { items_.clear(); }
    virtual std::string ClassName() const { return "TQdrMetaObjectDefs"; }

    // Taken for every field of every record posted: the index check stays
    // here, inline, and only its failure is a call.
    TQdrMetaObjectDef& Item(int index) const {
        CheckIndex(index);
        return *items_[size_t(index)];
    }
    // Upper-cased name comparison; first match or -1.
    int FindByName(const std::string& name) const;
    int FindByObjectID(int32_t objectID) const;

protected:
    // Native error numbers of a damaged stream (count, item).
    virtual const qdrerr::TQdrError& CountUnreadable() const;
    virtual const qdrerr::TQdrError& CountInvalid() const;
    virtual const qdrerr::TQdrError& ItemUnreadable() const;
    void CheckIndex(int index) const {
        if (index < 0 || size_t(index) >= items_.size()) RaiseIndexError(index);
    }
    [[noreturn]] static void RaiseIndexError(int index);
    std::vector<std::unique_ptr<TQdrMetaObjectDef>> items_;
};

// Typed access for the concrete lists.
template <typename T>
class TQdrDefList : public TQdrMetaObjectDefs {
public:
    T& operator[](int index) const { return static_cast<T&>(Item(index)); }
    T& at(int index) const { return (*this)[index]; }
    T& Add() { return static_cast<T&>(CreateAndAdd()); }

    // Range iteration over the definitions (T&), in list order.
    class iterator {
    public:
        using Inner = std::vector<std::unique_ptr<TQdrMetaObjectDef>>::const_iterator;
        explicit iterator(Inner it) : it_(it) {}
        T& operator*() const { return static_cast<T&>(**it_); }
        T* operator->() const { return static_cast<T*>(it_->get()); }
        iterator& operator++() {
            ++it_;
            return *this;
        }
        bool operator==(const iterator& o) const { return it_ == o.it_; }

    private:
        Inner it_;
    };
    iterator begin() const { return iterator(items_.begin()); }
    iterator end() const { return iterator(items_.end()); }
};

}  // namespace traxel
