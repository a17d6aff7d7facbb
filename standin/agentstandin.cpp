#include "agentstandin.h"

#include "agentsstandin.h"
#include "chatstandin.h"
#include "json.h"
#include "standinhttp.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace zorv::standin {

using Status = QHttpServerResponse::StatusCode;
using Method = QHttpServerRequest::Method;

AgentStandIn::AgentStandIn(Options options, QObject *parent) : QObject(parent), m_options(options)
{
    m_server.route(QStringLiteral("/health"), [] { return jsonReply(boost::json::object{{"status", "ok"}}); });
    addAccountRoutes();
    addUpdateRoutes();
    addTestControlRoutes();
    ChatStandIn::Account runsAccount;
    runsAccount.signedIn = [this] { return signedInAccount() != nullptr; };
    runsAccount.balance = [this] { return signedInAccount() ? signedInAccount()->tokens : 0.0; };
    runsAccount.spend = [this](double tokens) {
        if (Account *account = signedInAccount())
            account->tokens = std::max(0.0, account->tokens - tokens);
    };
    m_chats = new ChatStandIn(m_server, std::move(runsAccount), this);
    m_agentCatalogue = new AgentsStandIn(m_server, [this] { return signedInAccount() != nullptr; }, this);
    answerUnknownPaths(m_server);
}

void AgentStandIn::setInstalledPackages(std::function<QStringList()> installed)
{
    m_agentCatalogue->installedPackages = std::move(installed);
}

quint16 AgentStandIn::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QByteArray AgentStandIn::hashPassword(const QByteArray &salt, const QString &password)
{
    return QCryptographicHash::hash(salt + password.toUtf8(), QCryptographicHash::Sha256);
}

AgentStandIn::Account *AgentStandIn::signedInAccount()
{
    if (m_signedIn.isEmpty())
        return nullptr;
    auto it = m_accounts.find(m_signedIn);
    return it == m_accounts.end() ? nullptr : &*it;
}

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
        if (password->size() < 6)
            return errorReply(Status::UnprocessableEntity, QStringLiteral("Password must be at least 6 characters"));
        if (m_accounts.contains(key))
            return errorReply(Status::Conflict, QStringLiteral("An account with this email already exists"));
        Account account;
        account.salt = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        account.passwordHash = hashPassword(account.salt, *password);
        account.tokens = m_options.startingTokens;
        m_accounts.insert(key, account);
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
        QTimer::singleShot(m_options.verifyAfterMs, this, [this, key] {
            if (auto it = m_accounts.find(key); it != m_accounts.end())
                it->verified = true;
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

void AgentStandIn::addUpdateRoutes()
{
    m_server.route(QStringLiteral("/updates/"), Method::Get, [this] {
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
        account->tokens = tokens;
        return emptyReply();
    });
}

} // namespace zorv::standin
