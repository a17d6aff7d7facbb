#include "signinform.h"

#include "apierror.h"
#include "authprovider.h"
#include "json.h"
#include "preferences.h"
#include "texts.h"

#include <QPointer>
#include <QRegularExpression>

namespace zorv {

SignInForm::SignInForm(AuthProvider *auth, Preferences *preferences, Texts *texts, QObject *parent)
    : QObject(parent), m_auth(auth), m_preferences(preferences), m_texts(texts)
{
    if (texts)
        connect(texts, &Texts::languageChanged, this, &SignInForm::retranslate);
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
    return m_texts ? m_texts->text(key) : key;
}

SignInForm::Checks SignInForm::check(Mode mode, const QString &email, const QString &password,
                                     const QString &confirm)
{
    static const QRegularExpression address(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    Checks checks;
    if (!address.match(email.trimmed()).hasMatch())
        checks.email = QStringLiteral("auth.error.email");
    if (password.size() < 6)
        checks.password = QStringLiteral("auth.error.password");
    if (mode == Register && confirm != password)
        checks.confirm = QStringLiteral("auth.error.confirm");
    return checks;
}

bool SignInForm::canSubmit() const
{
    if (m_busy || m_email.trimmed().isEmpty() || m_password.isEmpty())
        return false;
    return m_mode != Register || (!m_confirm.isEmpty() && m_terms);
}

void SignInForm::setEmail(const QString &email)
{
    if (email != m_email) {
        m_email = email;
        emit fieldsChanged();
        dropFixedErrors();
    }
}

void SignInForm::setPassword(const QString &password)
{
    if (password != m_password) {
        m_password = password;
        emit fieldsChanged();
        dropFixedErrors();
    }
}

void SignInForm::setConfirm(const QString &confirm)
{
    if (confirm != m_confirm) {
        m_confirm = confirm;
        emit fieldsChanged();
        dropFixedErrors();
    }
}

void SignInForm::setTerms(bool terms)
{
    if (terms != m_terms) {
        m_terms = terms;
        emit fieldsChanged();
    }
}

void SignInForm::dropFixedErrors()
{
    if (m_errors.passed())
        return;
    // An error goes as soon as its field is right; none appears before the next submission.
    const Checks now = check(m_mode, m_email, m_password, m_confirm);
    Checks kept = m_errors;
    if (now.email.isEmpty())
        kept.email.clear();
    if (now.password.isEmpty())
        kept.password.clear();
    if (now.confirm.isEmpty())
        kept.confirm.clear();
    if (kept.email == m_errors.email && kept.password == m_errors.password && kept.confirm == m_errors.confirm)
        return;
    m_errors = kept;
    emit errorsChanged();
}

void SignInForm::opened()
{
    if (m_email.isEmpty())
        setEmail(m_preferences->getString(QStringLiteral("auth.lastEmail")).value_or(QString()));
}

void SignInForm::setMode(Mode mode)
{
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
    m_mode = Login;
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
    send(m_mode == Register, m_email, m_password);
}

QCoro::Task<> SignInForm::send(bool registering, QString email, QString password)
{
    QPointer<SignInForm> self(this);
    std::exception_ptr failure;
    try {
        if (registering)
            co_await m_auth->signUp(email, password);
        else
            co_await m_auth->login(email, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (!failure) {
        m_preferences->set(QStringLiteral("auth.lastEmail"), json::fromQString(email.trimmed()));
        reset();
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        m_formError = error.detail();
    } catch (...) {
        m_formErrorKey = QStringLiteral("auth.error.failed");
        m_formError = text(m_formErrorKey);
    }
    emit errorsChanged();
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
