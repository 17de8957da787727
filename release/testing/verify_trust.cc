// A test program: asks Windows whether it trusts a signed file, the way the
// shell asks before it runs a download, and manages the test's root
// certificate in the machine's root store.
//
//   verify_trust FILE                  WinVerifyTrust with the generic
//                                      Authenticode policy; prints its result
//                                      and the trust status of the signer's
//                                      chain, and exits 0 when both are 0
//                                      (trusted), 1 when not
//   verify_trust --add-root CERT.der   adds the certificate to the local
//                                      machine's Root store
#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <string>
#include <vector>

#include "system/scoped_handle.h"

namespace {

struct StoreTraits {
  using Handle = HCERTSTORE;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { CertCloseStore(h, 0); }
};
using ScopedStore = ScopedHandle<StoreTraits>;

std::vector<BYTE> ReadAll(const char* path) {
  std::vector<BYTE> bytes;
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return bytes;
  BYTE buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// The trust error bits of the chain WinVerifyTrust built for the signer
// (0 when it ends in a trusted root); ~0 when there is no signer.
DWORD SignerChainStatus(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (signer == nullptr || signer->pChainContext == nullptr) return ~0u;
  return signer->pChainContext->TrustStatus.dwErrorStatus;
}

int Verify(const char* file) {
  std::wstring path(MAX_PATH, L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, file, -1, path.data(), MAX_PATH);
  if (n <= 0) return 2;
  path.resize(n - 1);
  WINTRUST_FILE_INFO info = {};
  info.cbStruct = sizeof info;
  info.pcwszFilePath = path.c_str();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;  // a throwaway CA publishes no revocation list
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  LONG result = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  // Wine's Authenticode policy passes a chain that ends in an untrusted
  // root, where Windows answers CERT_E_UNTRUSTEDROOT; the chain it built
  // says so in its status, which is read here and counts as well.
  DWORD chain = data.hWVTStateData ? SignerChainStatus(data.hWVTStateData) : ~0u;
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  std::printf("WinVerifyTrust 0x%08lx, signer chain status 0x%08lx\n", static_cast<unsigned long>(result),
              static_cast<unsigned long>(chain));
  return result == 0 && chain == 0 ? 0 : 1;
}

int AddRoot(const char* certFile) {
  std::vector<BYTE> der = ReadAll(certFile);
  if (der.empty()) {
    std::fprintf(stderr, "cannot read %s\n", certFile);
    return 2;
  }
  ScopedStore store(CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root"));
  if (!store.valid()) {
    std::fprintf(stderr, "cannot open the machine's Root store: %lu\n", GetLastError());
    return 2;
  }
  if (!CertAddEncodedCertificateToStore(store.unsafe_get(), X509_ASN_ENCODING, der.data(),
                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    std::fprintf(stderr, "cannot add the certificate: %lu\n", GetLastError());
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return Verify(argv[1]);
  if (argc == 3 && std::string(argv[1]) == "--add-root") return AddRoot(argv[2]);
  std::fprintf(stderr, "usage: verify_trust FILE | --add-root CERT.der\n");
  return 2;
}
