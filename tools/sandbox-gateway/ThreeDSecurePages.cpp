// The 3-D Secure pages: the gateway's redirect page, the simulated issuer's one-time-password page and the
// gateway's return page, the last one carrying the outcome where the framework's page script reads it.
#include <httplib.h>

#include "Gateway.h"

namespace sandbox {

using nlohmann::json;

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kIssuerPagePath = "/sandbox/acs";
constexpr const char* kTermPath = "/GW2/credit/acsTerm";
// Test data, published in the README: the issuer accepts this one-time password and no other.
constexpr const char* kRightPassword = "123456";
constexpr const char* kFailedStage = "SBX-3DN";
constexpr const char* kFailedAction = "1";

std::string escapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// Form-URL-encoding: a blank as "+", unreserved characters as they are, every other byte as %XX.
std::string formEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because isalnum needs a non-negative value and the hex indexes must lie within 0
    // to 15. A plus sign becomes %2B, so it stays distinct from an encoded blank.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '*') out += static_cast<char>(c);
        else if (c == ' ') out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Packs three bytes into 24 bits and writes them as four six-bit characters. Man gives TWFu, Ma
// gives TWE= and M gives TQ==; empty input gives empty text.
std::string base64Encode(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (i + 1 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18 & 63];
        out += alphabet[v >> 12 & 63];
        out += alphabet[v >> 6 & 63];
        out += '=';
    }
    return out;
}

// Standard Base64 with padding; nothing for anything else.
std::optional<std::string> base64Decode(const std::string& text) {
    // Empty text passes this test and decodes to an empty string, not to nothing, which is why the
    // handlers also test the expected value for emptiness.
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            // Padding counts as zero bits in the last two places of the last group. Anywhere else
            // "=" reaches value(), which returns -1, and the text is refused.
            v[k] = c == '=' && i + 4 == text.size() && k >= 2 ? 0 : value(c);
            if (v[k] < 0) return std::nullopt;
        }
        const bool pad2 = text[i + 2] == '=', pad3 = text[i + 3] == '=';
        // A single padding character must be the fourth, so TQ=A is refused while TWE= and TQ==
        // pass.
        if (pad2 && !pad3) return std::nullopt;
        unsigned n = v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3];
        out += static_cast<char>(n >> 16 & 255);
        if (!pad2) out += static_cast<char>(n >> 8 & 255);
        if (!pad3) out += static_cast<char>(n & 255);
    }
    return out;
}

// Taken from the raw request target, since decoding or splitting at "&" would damage unencoded
// values, such as the "+" of Base64 text or a TermUrl with its own query.
std::string rawQuery(const httplib::Request& req) {
    auto mark = req.target.find('?');
    return mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
}

// The redirect's query carries its values unencoded, so "&" and "=" may stand inside them: each value runs
// to the next known name (the last "&MD=" before the last "&acsUrl=").
struct RedirectValues {
    std::string paReq, termUrl, md, acsUrl;
    bool complete = false;
};

// PaReq=QQ==&TermUrl=/r?a=1&b=2&MD=T1&acsUrl=/acs gives the TermUrl /r?a=1&b=2 and the MD T1.
// complete says that the four names stand in this order; a value may still be empty.
RedirectValues parseRedirectQuery(const std::string& query) {
    RedirectValues v;
    const std::string first = "PaReq=";
    if (query.rfind(first, 0) != 0) return v;
    const auto term = query.find("&TermUrl=");
    const auto acs = query.rfind("&acsUrl=");
    if (term == std::string::npos || acs == std::string::npos || acs < term) return v;
    // Searching backwards from acsUrl lets TermUrl hold an "&MD=" of its own.
    const auto md = query.rfind("&MD=", acs);
    if (md == std::string::npos || md < term) return v;
    v.paReq = query.substr(first.size(), term - first.size());
    // The numbers 9, 4 and 8 are the lengths of "&TermUrl=", "&MD=" and "&acsUrl=". The order
    // checks above keep the subtractions from going below zero.
    v.termUrl = query.substr(term + 9, md - term - 9);
    v.md = query.substr(md + 4, acs - md - 4);
    v.acsUrl = query.substr(acs + 8);
    v.complete = true;
    return v;
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title) + "</title></head><body>" +
           body + "</body></html>";
}

// A page that posts its fields on to the action at once, as a gateway hands a payer from page to page.
std::string autoPost(const std::string& title, const std::string& action,
                     const std::vector<std::pair<std::string, std::string>>& fields) {
    // The script finds the form by the id forward; a browser without scripts shows the button
    // instead.
    std::string form = "<form id=\"forward\" method=\"POST\" action=\"" + escapeHtml(action) + "\">";
    for (const auto& [name, value] : fields)
        form += "<input type=\"hidden\" name=\"" + escapeHtml(name) + "\" value=\"" + escapeHtml(value) + "\">";
    form += "<noscript><button type=\"submit\">Continue</button></noscript></form>"
            "<script>document.getElementById('forward').submit();</script>";
    return page(title, "<p>Please wait…</p>" + form);
}

void answerPage(httplib::Response& res, int status, const std::string& html) {
    res.status = status;
    res.set_content(html, kHtml);
}

void refuse(httplib::Response& res, int status, const std::string& why) {
    answerPage(res, status, page("Sandbox 3-D Secure", "<p>" + escapeHtml(why) + "</p>"));
}

std::string headerValue(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

// Missing and empty fields look alike here. issuerPage asks has_param for otp itself, because
// there the difference decides between showing the form and judging the password.
std::string formValue(const httplib::Request& req, const char* name) {
    return req.has_param(name) ? req.get_param_value(name) : std::string();
}

}  // namespace

// Control runs from here to issuerPage and then to acsTerm, with the browser carrying MD and the
// payload between them. Each page looks the transaction up again by MD, which must equal its
// txnRand, and compares the payload with the stored pareq.
void Gateway::acsRedirect(const httplib::Request& req, httplib::Response& res) {
    // Recorded before any check, so refused requests show up in the inspection record too. The
    // sequence number keeps the later notes off a newer request's record.
    const auto sequence = record(Endpoint::acsRedirect, req);
    const std::string query = rawQuery(req);
    annotate(Endpoint::acsRedirect, sequence, "contentType", headerValue(req, "Content-Type"));
    annotate(Endpoint::acsRedirect, sequence, "query", query);
    if (req.method != "POST") {
        res.set_header("Allow", "POST");
        refuse(res, 405, "This page takes POST only.");
        return;
    }
    const RedirectValues values = parseRedirectQuery(query);
    annotate(Endpoint::acsRedirect, sequence, "values",
             values.complete ? json{{"PaReq", values.paReq}, {"TermUrl", values.termUrl}, {"MD", values.md},
                                    {"acsUrl", values.acsUrl}}
                             : json());
    if (!values.complete) {
        refuse(res, 400, "The request does not carry PaReq, TermUrl, MD and acsUrl.");
        return;
    }
    const auto pareq = base64Decode(values.paReq);
    annotate(Endpoint::acsRedirect, sequence, "pareq", pareq ? json(*pareq) : json());
    auto txn = findTransaction(values.md);
    std::string expected;
    // Copied under the lock, because another submission may change state and pareq at the same
    // time. An empty string stands for any state other than authentication-pending.
    if (txn) {
        std::lock_guard lock(mutex_);
        expected = txn->state == "authentication-pending" ? txn->pareq : "";
    }
    // The emptiness test is needed: an empty PaReq decodes to an empty string and would otherwise
    // match a transaction that is not waiting for authentication.
    if (!txn || !pareq || expected.empty() || *pareq != expected) {
        refuse(res, 400, "Unknown 3-D Secure request.");
        return;
    }
    // The payer goes on to the issuer; only this gateway's own issuer page is served.
    answerPage(res, 200,
               autoPost("Sandbox 3-D Secure", kIssuerPagePath,
                        {{"PaReq", values.paReq}, {"TermUrl", values.termUrl}, {"MD", values.md}}));
}

// Serves two steps at one path. The first post has no otp and gets the password form; that form
// posts back here with otp and the same PaReq and MD, which are checked again.
void Gateway::issuerPage(const httplib::Request& req, httplib::Response& res) {
    const std::string md = formValue(req, "MD"), paReq = formValue(req, "PaReq");
    auto txn = findTransaction(md);
    const auto pareq = base64Decode(paReq);
    std::string expected;
    if (txn) {
        std::lock_guard lock(mutex_);
        expected = txn->pareq;
    }
    if (!txn || !pareq || expected.empty() || *pareq != expected) {
        refuse(res, 400, "Unknown authentication request.");
        return;
    }
    if (!req.has_param("otp")) {
        const std::string body =
            "<h1>Sandbox Issuer</h1><p>Enter the one-time password we sent you (in this sandbox: " +
            std::string(kRightPassword) +
            ").</p><form id=\"otpForm\" method=\"POST\" action=\"" + std::string(kIssuerPagePath) +
            "\"><label for=\"otp\">One-time password</label> <input id=\"otp\" name=\"otp\" type=\"password\" "
            "autocomplete=\"one-time-code\" autofocus><input type=\"hidden\" name=\"PaReq\" value=\"" +
            escapeHtml(paReq) + "\"><input type=\"hidden\" name=\"MD\" value=\"" + escapeHtml(md) +
            "\"><input type=\"hidden\" name=\"TermUrl\" value=\"" + escapeHtml(formValue(req, "TermUrl")) +
            "\"> <button id=\"submit\" type=\"submit\">Submit</button></form>";
        answerPage(res, 200, page("Sandbox Issuer", body));
        return;
    }
    // An empty otp counts as a wrong password. One wrong entry leads straight to the result N; the
    // form is not shown again.
    const bool authenticated = req.get_param_value("otp") == kRightPassword;
    {
        std::lock_guard lock(mutex_);
        txn->payerAuthenticated = authenticated;
    }
    // For a pareq of ABC and the right password the text before encoding is SBXPARES:Y:ABC.
    // acsTerm rebuilds the same string to compare, so both places must change together.
    const std::string paRes = base64Encode(std::string("SBXPARES:") + (authenticated ? "Y" : "N") + ":" + expected);
    // The result goes back to this gateway's own return page, whatever TermUrl says.
    answerPage(res, 200, autoPost("Sandbox Issuer", kTermPath, {{"PaRes", paRes}, {"MD", md}}));
}

// Compares the decoded PaRes with the two strings the issuer page can make for this transaction,
// moves the state on and puts the outcome into hidden fields. Approval yields a signed JSON
// answer, refusal two plain codes.
void Gateway::acsTerm(const httplib::Request& req, httplib::Response& res) {
    auto txn = findTransaction(formValue(req, "MD"));
    const auto paRes = base64Decode(formValue(req, "PaRes"));
    std::string pareq;
    if (txn) {
        std::lock_guard lock(mutex_);
        // Once the state has left authentication-pending this is empty, so posting the same result
        // again gets a 400.
        pareq = txn->state == "authentication-pending" ? txn->pareq : "";
    }
    const std::string approvedMark = "SBXPARES:Y:" + pareq, declinedMark = "SBXPARES:N:" + pareq;
    // Without the emptiness test a PaRes of just SBXPARES:Y: would match a transaction that is not
    // pending.
    if (!txn || !paRes || pareq.empty() || (*paRes != approvedMark && *paRes != declinedMark)) {
        refuse(res, 400, "Unknown authentication result.");
        return;
    }
    std::string fields;
    auto field = [&fields](const char* name, const std::string& value) {
        fields += "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + escapeHtml(value) + "\">";
    };
    std::string message;
    if (*paRes == approvedMark) {
        setState(*txn, "approved", "");
        json msg = {{"quarnTxnStatus", "0"},
                    {"quarnTxnRef", txn->quarnTxnRef},
                    {"txnRand", txn->txnRand},
                    {"respCode", "00"},
                    {"respMsg", "Approved (3-D Secure+OTP)"}};
        // A null reference or amount is left out of the answer instead of appearing as null.
        if (!txn->merchantTxnRef.is_null()) msg["merchantTxnRef"] = txn->merchantTxnRef;
        if (!txn->amount.is_null()) msg["amount"] = txn->amount;
        // Dumped once and used twice: the hmac covers this exact text before form-encoding, so a
        // reader must decode txnResp first and must not reformat the JSON before checking it.
        const std::string txnResp = json{{"msg", msg}}.dump();
        field("hmac", hmacSha256Hex(txn->merchant.secret, txnResp));
        field("txnResp", formEncode(txnResp));
        field("KeyId", txn->merchant.keyId);
        message = "Payment approved.";
    } else {
        setState(*txn, "declined", "");
        field("stageRespCode", kFailedStage);
        field("actionCode", kFailedAction);
        message = "The payer could not be authenticated.";
    }
    // message is one of two fixed texts and the values in fields are already escaped, so both go
    // into the body as they are.
    answerPage(res, 200,
               page("Sandbox Gateway", "<p>" + message + "</p><form id=\"quarnResult\" name=\"quarnResult\">" + fields +
                                           "</form>"));
}

}  // namespace sandbox
