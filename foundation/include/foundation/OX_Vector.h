// A growable array whose storage is one cross-plug-in block. The record passes between plug-ins (the
// monitor sizes a list that an effect instance fills), so its field order is fixed; a plug-in that did
// not make the array only reads and writes the elements below `size`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/OXLD_Memory_Handler.h"

template <class T>
class OX_Vector {
  public:
    OX_Vector() = default;
    /// A vector that allocates through `handler` (which it borrows).
    explicit OX_Vector(OXLD_CrossMemHandler* handler, int32_t step = 1) : m_handler(handler) {
        growStep = step;
    }
    ~OX_Vector() {
        if (m_handler != nullptr) m_handler->Dispose(m_block);
        if (m_ownsHandler) delete m_handler;
    }
    OX_Vector(const OX_Vector&) = delete;
    OX_Vector& operator=(const OX_Vector&) = delete;

    /// Zero elements free the block; otherwise the block is allocated or reallocated to n elements,
    /// keeping the elements that fit. The size and capacity become n. Throws OX_EXCEPTION on failure.
    void Resize(int32_t n) {
        if (n < 0) n = 0;
        EnsureHandler();
        if (n == 0) {
            m_handler->Dispose(m_block);
        } else {
            m_block = m_block.data == nullptr ? m_handler->Allocate(std::size_t(n) * sizeof(T))
                                              : m_handler->Reallocate(m_block, std::size_t(n) * sizeof(T));
        }
        items = static_cast<T*>(m_block.data);
        size = count = capacity = items != nullptr ? n : 0;
    }

    /// Appends one element, growing by the grow step when full.
    void Append(const T& value) {
        if (size >= capacity) {
            const int32_t used = size;
            Resize(size + 1 + growStep);
            size = count = used;
        }
        items[size] = value;
        ++size;
        ++count;
    }

    /// Gives the vector a memory handler of its own when it has none.
    void EnsureHandler() {
        if (m_handler != nullptr) return;
        m_handler = new OXLD_CrossMemHandler();
        m_ownsHandler = true;
    }

    /// Empties the vector, keeping its block.
    void Reset() {
        size = 0;
        count = 0;
    }

    bool Contains(const T& value) const {
        for (int32_t i = 0; i < size; ++i) {
            if (items[i] == value) return true;
        }
        return false;
    }

    T* begin() const { return items; }
    T* end() const { return items + size; }

  private:
    OXLD_CrossMem m_block{};
    bool m_ownsHandler = false;
    OXLD_CrossMemHandler* m_handler = nullptr;

  public:
    T* items = nullptr;
    int32_t size = 0;  ///< elements in use
    int32_t capacity = -1;
    int32_t growStep = 1;
    int32_t count = 0;  ///< elements appended since the last reset; kept equal to size
};
