// Signatures and hashes over the system's CryptoAPI (ADVAPI32): no
// cryptographic code of our own.
#include <windows.h>
#include <wincrypt.h>

#include "platform/platform.h"

namespace {

const unsigned kMaxSignatureBytes = 512;  // 4096 bits
// Large blocks: a gigabyte of archives is hashed in a thousand reads.
const DWORD kReadChunk = 1 << 20;

}  // namespace

// Verifies an RSA signature over the SHA-256 of data, with the key given as a CryptoAPI key blob;
// the && chain stops at the first failed step and then returns false.
bool plat_verify_signature(const unsigned char* key_blob, unsigned key_size, const void* data,
                           unsigned size, const unsigned char* signature, unsigned signature_size) {
  // An empty signature or one longer than kMaxSignatureBytes is refused before the copy, so the
  // fixed stack buffer cannot overrun.
  if (signature_size == 0 || signature_size > kMaxSignatureBytes) return false;
  // CryptoAPI takes the signature's bytes in the reverse order of OpenSSL.
  BYTE reversed[kMaxSignatureBytes];
  for (unsigned i = 0; i < signature_size; ++i) reversed[i] = signature[signature_size - 1 - i];

  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  HCRYPTHASH hash = 0;
  // The handles start at zero, so the cleanup below frees only what this chain actually created.
  bool ok = CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
            CryptImportKey(provider, key_blob, key_size, 0, 0, &key) &&
            CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
            CryptHashData(hash, static_cast<const BYTE*>(data), size, 0) &&
            CryptVerifySignatureA(hash, reversed, signature_size, key, nullptr, 0);
  // The hash and the key are destroyed before the provider they were made from is released.
  if (hash) CryptDestroyHash(hash);
  if (key) CryptDestroyKey(key);
  if (provider) CryptReleaseContext(provider, 0);
  return ok;
}

bool plat_sha256_file(const char* name, unsigned char digest[32]) {
  return plat_sha256_file_progress(name, digest, nullptr, nullptr);
}

// Hashes the file in kReadChunk pieces; progress, when given, gets the running byte total after
// each piece, e.g. 1 MiB, 2 MiB, then 2.5 MiB for a 2.5 MiB file.
bool plat_sha256_file_progress(const char* name, unsigned char digest[32],
                               PlatHashProgress progress, void* context) {
  HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  // The buffer is on the heap because a megabyte would not fit on a default one-megabyte thread
  // stack.
  BYTE* buffer = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, kReadChunk));
  bool ok = buffer && CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES,
                                           CRYPT_VERIFYCONTEXT) &&
            CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash);
  uint64_t done = 0;
  while (ok) {
    DWORD read = 0;
    if (!ReadFile(file, buffer, kReadChunk, &read, nullptr)) ok = false;
    // A successful zero-byte read is end of file; an empty file hashes nothing and still gets a
    // digest.
    if (!ok || read == 0) break;
    ok = CryptHashData(hash, buffer, read, 0) != 0;
    done += read;
    if (ok && progress) progress(context, done);
  }
  DWORD length = 32;
  // The digest is read only if every read and hash step succeeded, and its length must come back
  // as 32.
  if (ok) ok = CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == 32;
  if (hash) CryptDestroyHash(hash);
  if (provider) CryptReleaseContext(provider, 0);
  if (buffer) HeapFree(GetProcessHeap(), 0, buffer);
  CloseHandle(file);
  return ok;
}
