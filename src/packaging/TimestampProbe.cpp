#include "packaging/TimestampProbe.h"

#include <memory>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/http.h>
#include <openssl/ssl.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include "platform/TextConversion.h"

namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct RequestFree {
    void operator()(TS_REQ* request) const { TS_REQ_free(request); }
};
struct ResponseFree {
    void operator()(TS_RESP* response) const { TS_RESP_free(response); }
};
struct ImprintFree {
    void operator()(TS_MSG_IMPRINT* imprint) const { TS_MSG_IMPRINT_free(imprint); }
};
struct AlgorithmFree {
    void operator()(X509_ALGOR* algorithm) const { X509_ALGOR_free(algorithm); }
};
struct TlsFree {
    void operator()(SSL_CTX* tls) const { SSL_CTX_free(tls); }
};
struct Text {
    char* text = nullptr;
    ~Text() { OPENSSL_free(text); }
};

using Bio = std::unique_ptr<BIO, BioFree>;

// The server's TLS, checked against the system's certificates and the host's name.
struct TlsSetup {
    SSL_CTX* context;
    const char* host;
};

BIO* AddTls(BIO* bio, void* argument, int connect, int detail)
{
    const auto* setup = static_cast<const TlsSetup*>(argument);
    if (connect != 0 && detail != 0) {
        BIO* tls = BIO_new_ssl(setup->context, 1);
        SSL* connection = nullptr;
        if (tls == nullptr || BIO_get_ssl(tls, &connection) <= 0 ||
            SSL_set_tlsext_host_name(connection, setup->host) != 1 || SSL_set1_host(connection, setup->host) != 1) {
            BIO_free(tls);
            return nullptr;
        }
        return BIO_push(tls, bio);
    }
    if (connect == 0 && bio != nullptr && BIO_method_type(bio) == BIO_TYPE_SSL) {
        BIO* below = BIO_pop(bio);
        BIO_free(bio);
        return below;
    }
    return bio;
}

// A request for a stamp of a throw-away SHA-256 digest, with the server's certificate,
// as the signer asks for one.
std::string RequestBytes()
{
    const std::unique_ptr<TS_REQ, RequestFree> request(TS_REQ_new());
    const std::unique_ptr<TS_MSG_IMPRINT, ImprintFree> imprint(TS_MSG_IMPRINT_new());
    const std::unique_ptr<X509_ALGOR, AlgorithmFree> algorithm(X509_ALGOR_new());
    unsigned char digest[32] = {};
    unsigned int size = 0;
    static constexpr char kProbe[] = "halvex time-stamp probe";
    if (!request || !imprint || !algorithm ||
        EVP_Digest(kProbe, sizeof kProbe - 1, digest, &size, EVP_sha256(), nullptr) != 1)
        return {};
    X509_ALGOR_set_md(algorithm.get(), EVP_sha256());
    if (TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(imprint.get(), digest, static_cast<int>(size)) != 1 ||
        TS_REQ_set_version(request.get(), 1) != 1 || TS_REQ_set_msg_imprint(request.get(), imprint.get()) != 1 ||
        TS_REQ_set_cert_req(request.get(), 1) != 1)
        return {};
    unsigned char* der = nullptr;
    const int length = i2d_TS_REQ(request.get(), &der);
    if (length <= 0)
        return {};
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

std::wstring OpenSslReason()
{
    const unsigned long error = ERR_peek_last_error();
    const char* reason = ERR_reason_error_string(error);
    ERR_clear_error();
    return Platform::WidenHostText(reason != nullptr ? reason : "no answer");
}

}  // namespace

std::optional<PreflightProblem> ProbeTimestampServer(const std::wstring& url, std::chrono::seconds bound)
{
    ERR_clear_error();
    const auto problem = [&url](const std::wstring& what) {
        return PreflightProblem{PreflightSubject::TimestampServer, L"The time-stamp server " + url + L" " + what};
    };
    const std::string address = Platform::NarrowHostText(url);
    Text host, port, path;
    int tls = 0;
    if (OSSL_HTTP_parse_url(address.c_str(), &tls, nullptr, &host.text, &port.text, nullptr, &path.text, nullptr,
                            nullptr) != 1)
        return problem(L"is not a URL OpenSSL can reach: " + OpenSslReason() + L".");
    const std::string request = RequestBytes();
    if (request.empty())
        return problem(L"cannot be asked: no time-stamp request could be made: " + OpenSslReason() + L".");
    const Bio body(BIO_new_mem_buf(request.data(), static_cast<int>(request.size())));
    const std::unique_ptr<SSL_CTX, TlsFree> context(tls != 0 ? SSL_CTX_new(TLS_client_method()) : nullptr);
    if (context) {
        SSL_CTX_set_default_verify_paths(context.get());
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    }
    TlsSetup setup{context.get(), host.text};
    // The proxy, if any, comes from the environment, as the signer takes it.
    const Bio answer(OSSL_HTTP_transfer(nullptr, host.text, port.text, path.text, tls, nullptr, nullptr, nullptr,
                                        nullptr, tls != 0 ? AddTls : nullptr, &setup, 0, nullptr,
                                        "application/timestamp-query", body.get(), nullptr, 1, 0,
                                        static_cast<int>(bound.count()), 0));
    if (!answer)
        return problem(L"did not answer within " + std::to_wstring(bound.count()) + L" seconds: " + OpenSslReason() +
                       L".");
    const std::unique_ptr<TS_RESP, ResponseFree> response(d2i_TS_RESP_bio(answer.get(), nullptr));
    if (!response) {
        ERR_clear_error();
        return problem(L"answered with something other than a time stamp.");
    }
    const long status = ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(response.get())));
    // 0 granted, 1 granted with modifications.
    if (status != 0 && status != 1)
        return problem(L"refused to stamp (status " + std::to_wstring(status) + L").");
    return std::nullopt;
}
