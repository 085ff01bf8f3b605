// The MFC collections the programs use: CStringArray, CStringList and CPtrArray, over std
// containers. A POSITION is an opaque iterator token of the list it came from.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

template <typename T>
class TxArray {
 public:
  INT_PTR GetSize() const { return static_cast<INT_PTR>(m_items.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  BOOL IsEmpty() const { return m_items.empty(); }
  void SetSize(INT_PTR n) { m_items.resize(n < 0 ? 0 : static_cast<size_t>(n)); }
  void RemoveAll() { m_items.clear(); }
  // Reading out of range stops the program (MFC asserts); writing out of range does nothing.
  const T& GetAt(INT_PTR i) const { return m_items.at(static_cast<size_t>(i)); }
  T& ElementAt(INT_PTR i) { return m_items.at(static_cast<size_t>(i)); }
  void SetAt(INT_PTR i, const T& v) {
    if (i >= 0 && i < GetSize()) m_items[static_cast<size_t>(i)] = v;
  }
  void SetAtGrow(INT_PTR i, const T& v) {
    if (i < 0) return;
    if (i >= GetSize()) SetSize(i + 1);
    m_items[static_cast<size_t>(i)] = v;
  }
  INT_PTR Add(const T& v) {
    m_items.push_back(v);
    return GetSize() - 1;
  }
  INT_PTR Append(const TxArray& other) {
    INT_PTR at = GetSize();
    m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
    return at;
  }
  void InsertAt(INT_PTR i, const T& v, INT_PTR count = 1) {
    if (i < 0 || count <= 0) return;
    if (i > GetSize()) SetSize(i);
    m_items.insert(m_items.begin() + i, static_cast<size_t>(count), v);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) {
    if (i < 0 || count <= 0 || i >= GetSize()) return;
    INT_PTR end = i + count > GetSize() ? GetSize() : i + count;
    m_items.erase(m_items.begin() + i, m_items.begin() + end);
  }
  T& operator[](INT_PTR i) { return ElementAt(i); }
  const T& operator[](INT_PTR i) const { return GetAt(i); }
  T* GetData() { return m_items.data(); }

 protected:
  std::vector<T> m_items;
};

class CStringArray : public TxArray<CString> {};
class CPtrArray : public TxArray<void*> {};

struct TxPosition;
using POSITION = TxPosition*;

// A doubly linked list whose POSITION is its node, as in MFC: positions stay valid while their
// own item stays in the list.
class CStringList {
 public:
  CStringList() = default;
  ~CStringList() { RemoveAll(); }
  CStringList(const CStringList&) = delete;
  CStringList& operator=(const CStringList&) = delete;

  INT_PTR GetCount() const { return m_count; }
  INT_PTR GetSize() const { return m_count; }
  BOOL IsEmpty() const { return m_count == 0; }
  POSITION AddTail(const CString& s) { return Pos(Link(new Node{s, m_tail, nullptr})); }
  POSITION AddHead(const CString& s) { return Pos(Link(new Node{s, nullptr, m_head})); }
  void RemoveAll() {
    while (m_head) RemoveAt(Pos(m_head));
  }
  CString RemoveHead() {
    CString s = m_head->value;
    RemoveAt(Pos(m_head));
    return s;
  }
  CString RemoveTail() {
    CString s = m_tail->value;
    RemoveAt(Pos(m_tail));
    return s;
  }
  const CString& GetHead() const { return m_head->value; }
  const CString& GetTail() const { return m_tail->value; }
  POSITION GetHeadPosition() const { return Pos(m_head); }
  POSITION GetTailPosition() const { return Pos(m_tail); }
  // Answers the item at pos and moves pos on (null after the last).
  const CString& GetNext(POSITION& pos) const {
    Node* n = NodeOf(pos);
    pos = Pos(n->next);
    return n->value;
  }
  const CString& GetPrev(POSITION& pos) const {
    Node* n = NodeOf(pos);
    pos = Pos(n->prev);
    return n->value;
  }
  const CString& GetAt(POSITION pos) const { return NodeOf(pos)->value; }
  void SetAt(POSITION pos, const CString& s) { NodeOf(pos)->value = s; }
  void RemoveAt(POSITION pos) {
    Node* n = NodeOf(pos);
    (n->prev ? n->prev->next : m_head) = n->next;
    (n->next ? n->next->prev : m_tail) = n->prev;
    --m_count;
    delete n;
  }
  POSITION Find(const CString& s, POSITION after = nullptr) const {
    for (Node* n = after ? NodeOf(after)->next : m_head; n; n = n->next)
      if (n->value == s) return Pos(n);
    return nullptr;
  }

 private:
  struct Node {
    CString value;
    Node* prev;
    Node* next;
  };
  Node* Link(Node* n) {
    (n->prev ? n->prev->next : m_head) = n;
    (n->next ? n->next->prev : m_tail) = n;
    ++m_count;
    return n;
  }
  static POSITION Pos(Node* n) { return reinterpret_cast<POSITION>(n); }
  static Node* NodeOf(POSITION p) { return reinterpret_cast<Node*>(p); }
  Node* m_head = nullptr;
  Node* m_tail = nullptr;
  INT_PTR m_count = 0;
};
