/*
 * Runs a local HTTP service on one QHttpServer, answering account, token, payment, update and
 * test-control requests itself and leaving chats, agents, images, news and support to helper
 * objects that add their routes to the same server. The constructor registers the routes, connects
 * saving and then loads the state file; listen() comes after it and settles the address that links
 * are built from. A single signed-in e-mail address, m_signedIn, is shared by all clients, and the
 * helpers reach its account through the callbacks of accountAccess(). Changes start a short timer
 * that ends in saveNow(), which writes accounts, chats and image-editor state as one JSON
 * document.
 */
#include "agentstandin.h"

#include "agentsstandin.h"
#include "chatstandin.h"
#include "imageeditorstandin.h"
#include "json.h"
#include "newsstandin.h"
#include "standinhttp.h"
#include "supportstandin.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

// A null faults pointer makes the service use its own m_ownFaults. m_front is built from m_server
// and m_faults, so both have to stay declared before it in the class.
AgentStandIn::AgentStandIn(Options options, Faults *faults, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_faults(faults ? faults : &m_ownFaults),
      m_front(m_server, QStringLiteral("agent"), m_faults)
{
    // Settled before SupportStandIn is created below, because that object is handed the directory
    // in its constructor.
    if (m_options.dataDirectory.isEmpty())
        m_options.dataDirectory = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/zorv-standin"_qs;
    m_server.route(QStringLiteral("/health"), [] { return jsonReply(boost::json::object{{"status", "ok"}}); });
    addAccountRoutes();
    addPaymentRoutes();
    addUpdateRoutes();
    addTestControlRoutes();
    m_chats = new ChatStandIn(m_server, accountAccess(), m_faults, this);
    m_chats->setStreamRate(m_options.streamTokensPerSecond);
    // The sign-in test is a callback, not a value, so the catalogue sees the state at the time of
    // each request.
    m_agentCatalogue = new AgentsStandIn(m_server, [this] { return signedInAccount() != nullptr; },
                                         m_options.withAgents, this);
    m_imageEditor = new ImageEditorStandIn(m_server, accountAccess(), this);
    // A text that parseReplyForm() does not recognise falls back to Saved.
    m_imageEditor->setReplyForm(ImageEditorStandIn::parseReplyForm(m_options.imageReplies)
                                    .value_or(ImageEditorStandIn::ReplyForm::Saved));
    // Runs before the editor's changed signal is connected below, so seeding starts no save
    // through it.
    m_imageEditor->seedHistory(m_options.seedHistory);
    new NewsStandIn(m_server, this);
    new SupportStandIn(m_server, accountAccess(), m_options.dataDirectory, this);
    answerUnknownPaths(m_server);

    connect(m_faults, &Faults::restartRequested, m_chats, &ChatStandIn::forgetRuns);
    // Each start() restarts the single-shot timer, so a burst of changes is written once. Changes
    // at 0, 50 and 120 ms give one write at 320 ms; a run that publishes more often than every 200
    // ms holds the write back until it pauses.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(200);
    connect(&m_saveTimer, &QTimer::timeout, this, &AgentStandIn::saveNow);
    connect(m_chats, &ChatStandIn::changed, this, &AgentStandIn::scheduleSave);
    connect(m_imageEditor, &ImageEditorStandIn::changed, this, &AgentStandIn::scheduleSave);
    // Any request other than a GET schedules a save, even one that was refused, so the handlers
    // here need not do it. Changes made later from a timer fall outside this hook and have to call
    // scheduleSave() themselves.
    m_server.afterRequest([this](QHttpServerResponse &&response, const QHttpServerRequest &request) {
        if (request.method() != Method::Get)
            scheduleSave();
        return std::move(response);
    });
    // Comes last because it passes the saved parts on to m_chats and m_imageEditor, which must
    // exist by then.
    loadState();
}

// An active timer means a change not yet written. The helper objects are children, deleted by
// ~QObject after this body, so saveNow() can still ask them for their state.
AgentStandIn::~AgentStandIn()
{
    if (m_saveTimer.isActive())
        saveNow();
}

// The callbacks look the account up on each call instead of holding a pointer, because the
// signed-in user can change and inserting into the hash can move its entries. They capture this,
// so they must not be called once the service is gone.
AccountAccess AgentStandIn::accountAccess()
{
    AccountAccess access;
    access.signedIn = [this] { return signedInAccount() != nullptr; };
    // With nobody signed in the balance reads as 0, which the chat service treats as too little to
    // run on.
    access.balance = [this] { return signedInAccount() ? signedInAccount()->tokens : 0.0; };
    access.spend = [this](double tokens) {
        // Spending stops at zero: a balance of 8 charged 12 ends at 0, not at -4. Without a
        // signed-in account nothing happens.
        if (Account *account = signedInAccount())
            account->tokens = std::max(0.0, account->tokens - tokens);
    };
    return access;
}

void AgentStandIn::setInstalledPackages(std::function<boost::json::array()> installed)
{
    m_agentCatalogue->installedPackages = std::move(installed);
}

// Returns the bound port, or 0 on failure, and then leaves the addresses as they were. The base
// address uses the bound port, not the requested one, and is handed on to the helpers that build
// absolute links; until this succeeds m_base is empty.
quint16 AgentStandIn::listen(quint16 port)
{
    const quint16 bound = m_front.listen(port);
    if (bound) {
        m_base = QStringLiteral("http://127.0.0.1:%1").arg(bound);
        m_chats->setBaseUrl(m_base);
        m_imageEditor->setBaseUrl(m_base);
    }
    return bound;
}

// Gives the raw 32-byte digest of the salt followed by the UTF-8 password. Changing the order or
// the encoding would make the hashes in existing state files stop matching.
QByteArray AgentStandIn::hashPassword(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

// Null when nobody is signed in or the address has no account. The pointer goes into m_accounts,
// so use it at once and do not keep it across an insertion.
AgentStandIn::Account *AgentStandIn::signedInAccount()
{
    if (m_signedIn.isEmpty())
        return nullptr;
    auto it = m_accounts.find(m_signedIn);
    return it == m_accounts.end() ? nullptr : &*it;
}

// Sign-in belongs to the service, not to a connection: no cookie or session id is checked, so a
// sign-in by one client holds for the others too.
void AgentStandIn::addAccountRoutes()
{
    m_server.route(QStringLiteral("/cloud/"), Method::Get, [this] {
        const Account *account = signedInAccount();
        if (!account)
            return errorReply(Status::Unauthorized, QStringLiteral("Not signed in"));
        return jsonReply(boost::json::object{{"email", json::fromQString(m_signedIn)},
                                             {"email_verified", account->verified}});
    });

    m_server.route(QStringLiteral("/cloud/signup"), Method::Post, [this](const QHttpServerRequest &request) {
        const auto email = queryValue(request, QStringLiteral("email"));
        const auto password = queryValue(request, QStringLiteral("password"));
        if (!email || !password || email->trimmed().isEmpty())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("email and password are required"));
        static const QRegularExpression address(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        const QString key = email->trimmed().toLower();
        if (!address.match(key).hasMatch())
            return errorReply(Status::UnprocessableEntity, QStringLiteral("Invalid email address"));
        // The password is neither trimmed nor changed in case, unlike the address; size() counts
        // UTF-16 units.
        if (password->size() < 6)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("Password must be at least 6 characters"));
        if (m_accounts.contains(key))
            return errorReply(Status::Conflict, QStringLiteral("An account with this email already exists"));
        Account account;
        // The salt is the hexadecimal text of a random 64-bit number, so it is plain ASCII and
        // goes through the JSON state file unchanged.
        account.salt = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        account.passwordHash = hashPassword(account.salt, *password);
        account.tokens = m_options.startingTokens;
        m_accounts.insert(key, account);
        // Signing up also signs in. The account starts unverified, as the default of
        // Account::verified says.
        m_signedIn = key;
        return emptyReply();
    });

    m_server.route(QStringLiteral("/cloud/signin"), Method::Post, [this](const QHttpServerRequest &request) {
        const auto email = queryValue(request, QStringLiteral("email"));
        const auto password = queryValue(request, QStringLiteral("password"));
        if (!email || !password)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("email and password are required"));
        const QString key = email->trimmed().toLower();
        const auto it = m_accounts.constFind(key);
        // An unknown address and a wrong password get the same answer. The end check has to come
        // first, since the hash comparison reads through the iterator.
        if (it == m_accounts.constEnd() || hashPassword(it->salt, *password) != it->passwordHash)
            return errorReply(Status::Unauthorized, QStringLiteral("Invalid email or password"));
        m_signedIn = key;
        return emptyReply();
    });

    m_server.route(QStringLiteral("/cloud/signout"), Method::Post, [this] {
        m_signedIn.clear();
        return emptyReply();
    });

    m_server.route(QStringLiteral("/cloud/verify_email"), Method::Post, [this] {
        if (!signedInAccount())
            return errorReply(Status::Unauthorized, QStringLiteral("Not signed in"));
        // The user "opens the link" a little later.
        const QString key = m_signedIn;
        // The address is captured because the user may sign out or switch accounts before the
        // timer fires; the account is then looked up afresh.
        QTimer::singleShot(m_options.verifyAfterMs, this, [this, key] {
            if (auto it = m_accounts.find(key); it != m_accounts.end()) {
                it->verified = true;
                scheduleSave();
            }
        });
        return emptyReply();
    });

    m_server.route(QStringLiteral("/tokens/"), Method::Get, [this] {
        const Account *account = signedInAccount();
        if (!account)
            return errorReply(Status::Unauthorized, QStringLiteral("Not signed in"));
        return jsonReply(boost::json::object{{"tokens", json::number(account->tokens)}});
    });
}

// A purchase takes three requests: payment_url opens a session, the page shows it, and confirm
// credits the tokens after a delay. Payments are not in the state file, so a page address from
// before a restart answers 404.
void AgentStandIn::addPaymentRoutes()
{
    m_server.route(QStringLiteral("/tokens/payment_url"), Method::Get, [this](const QHttpServerRequest &request) {
        if (!signedInAccount())
            return errorReply(Status::Unauthorized, QStringLiteral("Not signed in"));
        bool ok = false;
        // A missing parameter becomes an empty text, which fails to convert, so it gets the same
        // 422 as a malformed number. The accepted range is 1 cent to 1,000,000 euros.
        const qint64 cents = queryValue(request, QStringLiteral("cents")).value_or(QString()).toLongLong(&ok);
        if (!ok || cents < 1 || cents > 100'000'000)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("cents must be a whole number of euro cents"));
        const QString session = QString::number(QRandomGenerator::global()->generate64(), 16);
        // The buyer's address is kept with the session, so the credit reaches that account even if
        // somebody else is signed in when it is confirmed.
        m_payments.insert(session, Payment{m_signedIn, cents, false});
        return jsonReply(boost::json::object{{"url", json::fromQString(m_base + u"/pay/"_qs + session)}});
    });

    // The outside payment page: "Pay" confirms and then leaves for the in-app result address.
    m_server.route(QStringLiteral("/pay/<arg>"), Method::Get, [this](const QString &session) {
        const auto payment = m_payments.constFind(session);
        if (payment == m_payments.constEnd())
            return errorReply(Status::NotFound, QStringLiteral("No such payment"));
        // 1205 cents become 12 and 05, shown as 12,05 €; the padding to two digits keeps the zero.
        const QString euros = QStringLiteral("%1,%2 €").arg(payment->cents / 100).arg(payment->cents % 100, 2, 10, QChar(u'0'));
        // Ten tokens a cent, so 1234 cents show as 12.340 tokens. The confirm handler multiplies
        // by the same 10, and the two have to change together.
        const QString tokens = QLocale(QLocale::Spanish).toString(payment->cents * 10);
        // %1, %2 and %3 are filled in with the amount, the tokens and the session. A percent sign
        // followed by a digit would be taken for another marker, so keep that out of the styles.
        // The script disables the button during the request and enables it again only if that
        // fails.
        static const QString page = QStringLiteral(
            "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Zorv · Pago</title>"
            "<meta name=\"viewport\" content=\"width=device-width\"><style>"
            "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;background:#0b0d14;"
            "color:#eef0f6;font:16px system-ui,sans-serif}main{width:340px;padding:32px;border-radius:18px;background:#151926;"
            "box-shadow:0 20px 60px #0008}h1{font-size:20px;margin:0 0 4px}p{color:#9aa3b8;margin:0 0 24px}"
            ".amount{font-size:40px;font-weight:700;margin:8px 0}.tokens{color:#7fd6c2;margin-bottom:28px}"
            "button{font:inherit;width:100%;padding:14px;border:0;border-radius:12px;font-size:16px;font-weight:600;cursor:pointer;margin-top:10px}"
            "#pay{background:#6c7bff;color:#fff}#pay:disabled{opacity:.6}#cancel{background:transparent;color:#9aa3b8;"
            "border:1px solid #2a3145}#error{color:#ff8a8a;min-height:1.2em;margin:12px 0 0}</style></head><body><main>"
            "<h1>Pago de prueba</h1><p>Test payment: no money is charged.</p><div class=\"amount\">%1</div>"
            "<div class=\"tokens\">+%2 tokens</div><button id=\"pay\">Pay</button><button id=\"cancel\">Cancel</button>"
            "<p id=\"error\"></p></main><script>"
            "const pay=document.getElementById('pay'),error=document.getElementById('error');"
            "pay.onclick=async()=>{pay.disabled=true;error.textContent='';try{"
            "const r=await fetch('/pay/%3/confirm',{method:'POST'});"
            "if(!r.ok)throw new Error((await r.json().catch(()=>({}))).detail||r.statusText);"
            "location.href='zorv://payment/success';}catch(e){error.textContent=e.message;pay.disabled=false;}};"
            "document.getElementById('cancel').onclick=()=>{location.href='zorv://payment/cancel';};"
            "</script></body></html>");
        return QHttpServerResponse(QByteArrayLiteral("text/html; charset=utf-8"), page.arg(euros, tokens, session).toUtf8());
    });

    m_server.route(QStringLiteral("/pay/<arg>/confirm"), Method::Post, [this](const QString &session) {
        auto payment = m_payments.find(session);
        if (payment == m_payments.end())
            return errorReply(Status::NotFound, QStringLiteral("No such payment"));
        if (payment->confirmed)
            return errorReply(Status::Conflict, QStringLiteral("This payment was already made"));
        // Set before the delay starts, so a second confirmation during it gets 409 and the tokens
        // are credited once.
        payment->confirmed = true;
        // The bank takes a moment: the tokens arrive a little after the page says it went through.
        QTimer::singleShot(m_options.paymentDelayMs, this, [this, email = payment->email, cents = payment->cents] {
            if (auto account = m_accounts.find(email); account != m_accounts.end()) {
                // 500 cents add 5000 tokens. This runs from a timer, after the request's own save
                // was scheduled, hence the save of its own.
                account->tokens += double(cents) * 10;
                scheduleSave();
            }
        });
        return emptyReply();
    });
}

// Emptying updateVersion is what makes /updates/ report no update. Neither version is in the state
// file, so a new start goes back to the options it is given.
void AgentStandIn::installVersion(const QString &version)
{
    m_options.currentVersion = version;
    m_options.updateVersion.clear();
}

void AgentStandIn::addUpdateRoutes()
{
    m_server.route(QStringLiteral("/updates/"), Method::Get, [this] {
        // Versions are not compared: any non-empty updateVersion counts as an update. Without one,
        // latest_version repeats the current version and components is empty.
        const bool available = !m_options.updateVersion.isEmpty();
        boost::json::array components;
        if (available) {
            components.push_back(boost::json::object{{"name", "zorv"},
                                                      {"current", json::fromQString(m_options.currentVersion)},
                                                      {"target", json::fromQString(m_options.updateVersion)}});
        }
        return jsonReply(boost::json::object{
            {"supported", true},
            {"update_available", available},
            {"latest_version", json::fromQString(available ? m_options.updateVersion : m_options.currentVersion)},
            {"current_version", json::fromQString(m_options.currentVersion)},
            {"channel", json::fromQString(m_options.channel)},
            {"components", std::move(components)},
            {"developer_mode", m_options.developerMode}});
    });
}

void AgentStandIn::addTestControlRoutes()
{
    // Test control: complete a verification at once, set a balance.
    m_server.route(QStringLiteral("/_standin/verify"), Method::Post, [this](const QHttpServerRequest &request) {
        // Without an email parameter the signed-in account is meant. The text is put into the same
        // form as the keys of m_accounts.
        const QString key = queryValue(request, QStringLiteral("email")).value_or(m_signedIn).trimmed().toLower();
        auto it = m_accounts.find(key);
        if (it == m_accounts.end())
            return errorReply(Status::NotFound, QStringLiteral("No such account"));
        it->verified = true;
        return emptyReply();
    });
    m_server.route(QStringLiteral("/_standin/tokens"), Method::Post, [this](const QHttpServerRequest &request) {
        Account *account = signedInAccount();
        bool ok = false;
        const double tokens = queryValue(request, QStringLiteral("tokens")).value_or(QString()).toDouble(&ok);
        if (!account || !ok)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("sign in and give tokens"));
        // Replaces the balance rather than adding to it.
        account->tokens = tokens;
        return emptyReply();
    });

    // Faults: GET shows them, POST replaces them with the body's, DELETE clears them.
    m_server.route(QStringLiteral("/_standin/faults"), [this](const QHttpServerRequest &request) {
        if (request.method() == Method::Delete) {
            m_faults->clear();
        } else if (request.method() == Method::Post) {
            const auto body = jsonBody(request);
            // This text answers a body that is not a JSON object; assign() gets its address to
            // report its own errors. The test for a missing body comes first so that it is not
            // dereferenced.
            QString error = QStringLiteral("The body must be a JSON object");
            if (!body || !m_faults->assign(*body, &error))
                return errorReply(Status::UnprocessableEntity, error);
        }
        return jsonReply(m_faults->toJson());
    });
    // A restart of the service: runs in progress are forgotten and, for down_ms, nobody answers.
    m_server.route(QStringLiteral("/_standin/restart"), Method::Post, [this](const QHttpServerRequest &request) {
        // A missing or malformed down_ms converts to 0.
        const int downMs = queryValue(request, QStringLiteral("down_ms")).value_or(QString()).toInt();
        emit m_faults->restartRequested();
        // A moment later, so that this reply still reaches the caller.
        QTimer::singleShot(100, this, [this, downMs] { m_front.interrupt(downMs); });
        return emptyReply();
    });
}

void AgentStandIn::scheduleSave()
{
    if (!m_options.stateFile.isEmpty())
        m_saveTimer.start();
}

// False means either that no state file is set or that writing failed. Stopping the timer lets a
// direct call take the place of a pending save.
bool AgentStandIn::saveNow()
{
    m_saveTimer.stop();
    if (m_options.stateFile.isEmpty())
        return false;
    boost::json::array accounts;
    for (auto it = m_accounts.constBegin(); it != m_accounts.constEnd(); ++it) {
        accounts.push_back(boost::json::object{{"email", json::fromQString(it.key())},
                                               {"salt", json::fromQString(QString::fromLatin1(it->salt))},
                                               {"password_sha256", json::fromQString(QString::fromLatin1(it->passwordHash.toHex()))},
                                               {"verified", it->verified},
                                               {"tokens", json::number(it->tokens)}});
    }
    // Payments, faults and runs are left out. The key names have to match those read in
    // loadState().
    const boost::json::object state{{"format", 1},
                                    {"accounts", accounts},
                                    {"signed_in", json::fromQString(m_signedIn)},
                                    {"chats", m_chats->saveState()},
                                    {"image_editor", m_imageEditor->saveState()}};
    // QSaveFile writes to a temporary file and replaces the real one on commit(), so a failure on
    // the way leaves the previous state file as it was.
    QSaveFile file(m_options.stateFile);
    const QByteArray bytes = json::serialize(state).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qWarning("[zorv-standin] could not write the state file %s: %s", qPrintable(m_options.stateFile),
                 qPrintable(file.errorString()));
        return false;
    }
    return true;
}

// Reads leniently: a missing or wrongly typed field takes a default instead of failing the whole
// load. Having no file yet is the normal first start.
void AgentStandIn::loadState()
{
    if (m_options.stateFile.isEmpty() || !QFile::exists(m_options.stateFile))
        return;
    QFile file(m_options.stateFile);
    const auto parsed = file.open(QIODevice::ReadOnly) ? json::parse(file.readAll()) : std::nullopt;
    if (!parsed || !parsed->is_object()) {
        // Never overwrite a file we could not read: it may hold somebody's chats.
        qWarning("[zorv-standin] the state file %s could not be read; keeping the state in memory only",
                 qPrintable(m_options.stateFile));
        // An empty path turns off both scheduleSave() and saveNow() from here on.
        m_options.stateFile.clear();
        return;
    }
    const boost::json::object &state = parsed->get_object();
    if (const auto *accounts = state.if_contains("accounts"); accounts && accounts->is_array()) {
        for (const auto &item : accounts->get_array()) {
            if (!item.is_object())
                continue;
            const boost::json::object &record = item.get_object();
            const auto text = [&record](const char *name) {
                return record.contains(name) ? json::stringOr(record.at(name)) : QString();
            };
            Account account;
            account.salt = text("salt").toLatin1();
            account.passwordHash = QByteArray::fromHex(text("password_sha256").toLatin1());
            account.verified = record.contains("verified") && record.at("verified").is_bool() && record.at("verified").get_bool();
            account.tokens = record.contains("tokens") && record.at("tokens").is_number() ? record.at("tokens").to_number<double>() : 0;
            // A record without an address is skipped. The address is used as stored, because
            // saveNow() wrote the key already in lower case.
            if (!text("email").isEmpty())
                m_accounts.insert(text("email"), account);
        }
    }
    // Has to follow the accounts: the sign-in is restored only if its account was loaded,
    // otherwise nobody is signed in.
    if (const auto *signedIn = state.if_contains("signed_in"); signedIn && m_accounts.contains(json::stringOr(*signedIn)))
        m_signedIn = json::stringOr(*signedIn);
    if (const auto *chats = state.if_contains("chats"); chats && chats->is_object())
        m_chats->loadState(chats->get_object());
    if (const auto *images = state.if_contains("image_editor"); images && images->is_object())
        m_imageEditor->loadState(images->get_object());
}

} // namespace zorv::standin
