/// @file
/// Message digests (CreateCrypto, DestroyCrypto and the Crypto interface).
#pragma once

#include <tarn/BasesConfig.h>

#include <cstddef>

namespace Tarn {

/// A digest object, made by CreateCrypto and released with DestroyCrypto.
///
/// A computation keeps its running state in a caller's 64-bit variable: the caller sets it to 0
/// before the first Digest call and otherwise leaves it alone. The state is a handle to storage that
/// the digest object owns; ReleaseState frees it (and sets it to 0), and DestroyCrypto frees every
/// state still held, so no computation leaks.
///
/// Thread safety: one object may serve several threads at once, each computation with its own state.
class TARN_BASES_API Crypto {
public:
    /// The digest kind asked of CreateCrypto.
    struct Type {
        unsigned int Value = 0;  ///< Sha256 (1); other values name no digest.
    };
    /// Type value of SHA-256 (FIPS 180-4).
    static constexpr unsigned int Sha256 = 1;

    /// Frees every computation state the object still holds. Use DestroyCrypto rather than delete.
    virtual ~Crypto();
    /// The object's Type value (Sha256).
    virtual unsigned int GetType() const = 0;
    /// The block length in bytes (64 for SHA-256), 0 when the digest has none.
    virtual size_t GetBlockSize() const = 0;
    /// The length of a code in bytes (32 for SHA-256).
    virtual size_t GetCodeSize() const = 0;
    /// Ends a computation early: frees its state and sets @p state to 0. A state of 0 is left alone.
    virtual void ReleaseState(unsigned long long& state) = 0;
    /// Processes size bytes at data (null only with size 0), continuing from state, and delivers in
    /// code a new array (array form of new, released by the caller) holding the code of all bytes
    /// given since the state was 0, and its length in codeSize. Every call of a computation but the
    /// last must be given a whole number of blocks.
    /// @param data      the bytes to digest; null only with size 0
    /// @param size      their number, in bytes
    /// @param state     the computation's state variable, 0 before its first call
    /// @param code      receives a new array (release with delete[]); left as it was on failure
    /// @param codeSize  receives the code's length in bytes
    /// @return non-zero on success; 0 for a null state, null data with a non-zero size, a state
    ///         this object did not issue, or when the digest cannot go on
    virtual int Digest(const void* data, size_t size, unsigned long long* state, unsigned char*& code,
                       size_t& codeSize) = 0;
};

/// A new digest object of that type (Crypto::Sha256), owned by the caller and released with
/// DestroyCrypto; null for an unknown type.
TARN_BASES_API Crypto* CreateCrypto(const Crypto::Type& type);
/// Releases the object (and every state it still holds) and sets the pointer to null; a null
/// pointer is left alone.
TARN_BASES_API void DestroyCrypto(Crypto*& crypto);

}  // namespace Tarn
