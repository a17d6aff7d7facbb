#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zorv {

class AuthProvider;
class Preferences;
class Texts;

// The sign-in and sign-up form. It is one record for the whole page, so typed values survive the
// screen being rebuilt; a successful submission empties it (the password included).
class SignInForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY fieldsChanged)
    Q_PROPERTY(bool terms READ terms WRITE setTerms NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)
    Q_PROPERTY(QString formError READ formError NOTIFY errorsChanged)
public:
    enum Mode { Login, Register };
    Q_ENUM(Mode)

    // Which checks failed, as dictionary keys (empty when the field is fine).
    struct Checks {
        QString email;
        QString password;
        QString confirm;
        bool passed() const { return email.isEmpty() && password.isEmpty() && confirm.isEmpty(); }
    };

    // Error texts come from `texts` (the keys themselves without it) and follow its language.
    SignInForm(AuthProvider *auth, Preferences *preferences, Texts *texts, QObject *parent = nullptr);

    QUrl termsUrl;
    QUrl privacyUrl;

    Mode mode() const { return m_mode; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString confirm() const { return m_confirm; }
    bool terms() const { return m_terms; }
    bool busy() const { return m_busy; }
    bool canSubmit() const;
    QString emailError() const { return m_errors.email.isEmpty() ? QString() : text(m_errors.email); }
    QString passwordError() const { return m_errors.password.isEmpty() ? QString() : text(m_errors.password); }
    QString confirmError() const { return m_errors.confirm.isEmpty() ? QString() : text(m_errors.confirm); }
    QString formError() const { return m_formError; }

    void setEmail(const QString &email);
    void setPassword(const QString &password);
    void setConfirm(const QString &confirm);
    void setTerms(bool terms);

    // Called when the form is shown: an empty e-mail is filled with the last one used.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void setMode(zorv::SignInForm::Mode mode);
    Q_INVOKABLE void submit();
    Q_INVOKABLE void openTerms();
    Q_INVOKABLE void openPrivacy();

    static Checks check(Mode mode, const QString &email, const QString &password, const QString &confirm);

    // Where links open; the page sets it to the system opener.
    std::function<void(const QUrl &)> openUrl;

signals:
    void modeChanged();
    void fieldsChanged();
    void busyChanged();
    void canSubmitChanged();
    void errorsChanged();

private:
    QString text(const QString &key) const;
    void retranslate();
    void reset();
    void dropFixedErrors();
    QCoro::Task<> send(bool registering, QString email, QString password);
    void setBusy(bool busy);

    AuthProvider *m_auth;
    Preferences *m_preferences;
    QPointer<Texts> m_texts;
    Mode m_mode = Login;
    QString m_email;
    QString m_password;
    QString m_confirm;
    bool m_terms = false;
    bool m_busy = false;
    Checks m_errors;
    QString m_formError;
    QString m_formErrorKey;
};

} // namespace zorv
