#include "signinform.h"

#include "apierror.h"
#include "authprovider.h"
#include "json.h"
#include "preferences.h"

#include <QPointer>
#include <QRegularExpression>

namespace zorv {

SignInForm::SignInForm(AuthProvider *auth, Preferences *preferences,
                       std::function<QString(const QString &)> translate, QObject *parent)
    : QObject(parent), m_auth(auth), m_preferences(preferences), m_translate(std::move(translate))
{
    connect(this, &SignInForm::fieldsChanged, this, &SignInForm::canSubmitChanged);
    connect(this, &SignInForm::modeChanged, this, &SignInForm::canSubmitChanged);
    connect(this, &SignInForm::busyChanged, this, &SignInForm::canSubmitChanged);
}

void SignInForm::retranslate()
{
    if (!m_formErrorKey.isEmpty())
        m_formError = text(m_formErrorKey);
    emit errorsChanged();
}

QString SignInForm::text(const QString &key) const
{
    return m_translate ? m_translate(key) : key;
}

SignInForm::Checks SignInForm::check(const QString &mode, const QString &email, const QString &password,
                                     const QString &confirm)
{
    static const QRegularExpression address(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    Checks checks;
    if (!address.match(email.trimmed()).hasMatch())
        checks.email = QStringLiteral("auth.error.email");
    if (password.size() < 6)
        checks.password = QStringLiteral("auth.error.password");
    if (mode == u"register" && confirm != password)
        checks.confirm = QStringLiteral("auth.error.confirm");
    return checks;
}

bool SignInForm::canSubmit() const
{
    if (m_busy || m_email.trimmed().isEmpty() || m_password.isEmpty())
        return false;
    return m_mode != u"register" || (!m_confirm.isEmpty() && m_terms);
}

void SignInForm::setEmail(const QString &email)
{
    if (email != m_email) {
        m_email = email;
        emit fieldsChanged();
    }
}

void SignInForm::setPassword(const QString &password)
{
    if (password != m_password) {
        m_password = password;
        emit fieldsChanged();
    }
}

void SignInForm::setConfirm(const QString &confirm)
{
    if (confirm != m_confirm) {
        m_confirm = confirm;
        emit fieldsChanged();
    }
}

void SignInForm::setTerms(bool terms)
{
    if (terms != m_terms) {
        m_terms = terms;
        emit fieldsChanged();
    }
}

void SignInForm::opened()
{
    if (m_email.isEmpty())
        setEmail(m_preferences->getString(QStringLiteral("auth.lastEmail")).value_or(QString()));
}

void SignInForm::setMode(const QString &mode)
{
    if (mode != u"login" && mode != u"register")
        return;
    m_errors = {};
    m_formError.clear();
    m_formErrorKey.clear();
    emit errorsChanged();
    if (mode != m_mode) {
        m_mode = mode;
        emit modeChanged();
    }
}

void SignInForm::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged();
    }
}

void SignInForm::reset()
{
    m_mode = QStringLiteral("login");
    m_email.clear();
    m_password.clear();
    m_confirm.clear();
    m_terms = false;
    emit modeChanged();
    emit fieldsChanged();
}

void SignInForm::submit()
{
    if (!canSubmit())
        return;
    m_errors = check(m_mode, m_email, m_password, m_confirm);
    m_formError.clear();
    m_formErrorKey.clear();
    emit errorsChanged();
    if (!m_errors.passed())
        return;

    setBusy(true);
    auto run = [](QPointer<SignInForm> self, AuthProvider *auth, bool registering, QString email,
                  QString password) -> QCoro::Task<> {
        std::exception_ptr failure;
        try {
            if (registering)
                co_await auth->signUp(email, password);
            else
                co_await auth->login(email, password);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        self->setBusy(false);
        if (!failure) {
            self->m_preferences->set(QStringLiteral("auth.lastEmail"), json::fromQString(email.trimmed()));
            self->reset();
            co_return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const ApiError &error) {
            self->m_formError = error.detail();
        } catch (...) {
            self->m_formErrorKey = QStringLiteral("auth.error.failed");
            self->m_formError = self->text(self->m_formErrorKey);
        }
        emit self->errorsChanged();
    };
    run(QPointer<SignInForm>(this), m_auth, m_mode == u"register", m_email, m_password);
}

void SignInForm::openTerms()
{
    if (openUrl)
        openUrl(termsUrl);
}

void SignInForm::openPrivacy()
{
    if (openUrl)
        openUrl(privacyUrl);
}

} // namespace zorv
