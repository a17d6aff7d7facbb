#pragma once

#include "imageattachment.h"
#include "imagemodels.h"
#include "localids.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace zorv {

class AgentServiceClient;
class ImageFetcher;
struct ImageReference;

// One saved result of the editor, as the service lists it.
struct EditorHistoryEntry {
    QString id;
    QString reason;
    QString createdAt;
    QList<std::pair<QString, QString>> parameters; // shown ones, in their fixed order
};

// The image editor's single state holder: what is open, the current image, the prompts and
// choices of every tool, the model catalogue, the saved results, and the one runner through which
// every operation goes, so at most one runs at a time.
class EditorProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the page")
    Q_PROPERTY(QString category READ category NOTIFY viewChanged)
    Q_PROPERTY(QString submenu READ submenu NOTIFY viewChanged)
    Q_PROPERTY(QString historyEntryId READ historyEntryId NOTIFY viewChanged)
    Q_PROPERTY(QString usageCase READ usageCase NOTIFY viewChanged)
    Q_PROPERTY(bool modelApplies READ modelApplies NOTIFY viewChanged)
    Q_PROPERTY(QString image READ image NOTIFY imageChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY messagesChanged)
    Q_PROPERTY(QString error READ error NOTIFY messagesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QStringList modelNames READ modelNames NOTIFY modelsChanged)
    Q_PROPERTY(QStringList availableModelNames READ availableModelNames NOTIFY modelsChanged)
    Q_PROPERTY(bool modelsLoading READ modelsLoading NOTIFY modelsChanged)
    Q_PROPERTY(QString modelsError READ modelsError NOTIFY modelsChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY modelsChanged)
    Q_PROPERTY(QStringList genAspectOptions READ genAspectOptions NOTIFY optionsChanged)
    Q_PROPERTY(QStringList resizeAspectOptions READ resizeAspectOptions NOTIFY optionsChanged)
    Q_PROPERTY(QStringList resolutionOptions READ resolutionOptions NOTIFY optionsChanged)
    Q_PROPERTY(double uiScale READ uiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(QString sharedPrompt READ sharedPrompt WRITE setSharedPrompt NOTIFY toolsChanged)
    Q_PROPERTY(QVariantList sharedAttachments READ sharedAttachmentList NOTIFY toolsChanged)
    Q_PROPERTY(QString proportion READ proportion WRITE setProportion NOTIFY optionsChanged)
    Q_PROPERTY(QString resizeProportion READ resizeProportion WRITE setResizeProportion NOTIFY optionsChanged)
    Q_PROPERTY(QString resizeResolution READ resizeResolution WRITE setResizeResolution NOTIFY optionsChanged)
    Q_PROPERTY(QString bgPrompt READ bgPrompt WRITE setBgPrompt NOTIFY toolsChanged)
    Q_PROPERTY(QString brushTool READ brushTool WRITE setBrushTool NOTIFY brushChanged)
    Q_PROPERTY(int brushSize READ brushSize WRITE setBrushSize NOTIFY brushChanged)
    Q_PROPERTY(double brushSoftness READ brushSoftness WRITE setBrushSoftness NOTIFY brushChanged)
    Q_PROPERTY(bool hasAreaMask READ hasAreaMask NOTIFY areaMaskChanged)
    Q_PROPERTY(int maskEpoch READ maskEpoch NOTIFY areaMaskChanged)
    Q_PROPERTY(QString metaStyle READ metaStyle WRITE setMetaStyle NOTIFY toolsChanged)
    Q_PROPERTY(QString intensity READ intensity WRITE setIntensity NOTIFY toolsChanged)
    Q_PROPERTY(QString altPrompt READ altPrompt WRITE setAltPrompt NOTIFY toolsChanged)
    Q_PROPERTY(QVariantList altAttachments READ altAttachmentList NOTIFY toolsChanged)
    Q_PROPERTY(int altQuantity READ altQuantity WRITE setAltQuantity NOTIFY toolsChanged)
    Q_PROPERTY(QVariantList alternatives READ alternativeList NOTIFY alternativesChanged)
    Q_PROPERTY(QString perspectivePrompt READ perspectivePrompt WRITE setPerspectivePrompt NOTIFY toolsChanged)
    Q_PROPERTY(int selectedPerspective READ selectedPerspective NOTIFY toolsChanged)
    Q_PROPERTY(QString selectedEffect READ selectedEffect NOTIFY toolsChanged)
    Q_PROPERTY(bool historyLoading READ historyLoading NOTIFY historyChanged)
    Q_PROPERTY(QString historyError READ historyError NOTIFY historyChanged)
public:
    // Messages clear themselves after these; the catalogue is asked again after a failure.
    struct Timings {
        std::chrono::milliseconds notice{2600};
        std::chrono::milliseconds error{5000};
        std::chrono::milliseconds catalogueRetry{2000};
        // An operation the service has not answered by then is given up with an error.
        std::chrono::milliseconds operationDeadline{180000};
    };

    // `fetcher` reads images that are neither saved results nor data URLs; `guidePicture` gives
    // the bytes of a perspective preset's picture.
    EditorProvider(AgentServiceClient *client, ImageFetcher *fetcher, QObject *parent = nullptr);
    EditorProvider(AgentServiceClient *client, ImageFetcher *fetcher, Timings timings, QObject *parent = nullptr);
    ~EditorProvider() override;

    // Called whenever the account's state changes: the catalogue and history load only when signed in.
    void setAuthenticated(bool authenticated);
    void setGuidePictureSource(std::function<QByteArray(const QString &file)> source);

    QString category() const { return m_category; }
    QString submenu() const { return m_submenu; }
    QString historyEntryId() const { return m_historyEntryId; }
    QString usageCase() const;
    bool modelApplies() const { return !usageCase().isEmpty(); }
    QString image() const { return m_image; }
    QString notice() const { return m_notice; }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    const ImageModels &models() const { return m_models; }
    QStringList modelNames() const;
    ImageModels availableModels() const;
    QStringList availableModelNames() const;
    bool modelsLoading() const { return m_modelsLoading; }
    QString modelsError() const { return m_modelsError; }
    QString model() const { return m_model; }
    const ImageModel *selectedModelInfo() const { return imagemodels::find(m_models, m_model); }
    QStringList genAspectOptions() const;
    QStringList resizeAspectOptions() const;
    QStringList resolutionOptions() const;
    double uiScale() const { return m_uiScale; }
    QString sharedPrompt() const { return m_sharedPrompt; }
    const ImageAttachments &sharedAttachments() const { return m_sharedAttachments; }
    QVariantList sharedAttachmentList() const;
    QString proportion() const { return m_proportion; }
    QString resizeProportion() const { return m_resizeProportion; }
    QString resizeResolution() const { return m_resizeResolution; }
    QString bgPrompt() const { return m_bgPrompt; }
    QString brushTool() const { return m_brushTool; }
    int brushSize() const { return m_brushSize; }
    double brushSoftness() const { return m_brushSoftness; }
    QImage areaMask() const { return m_areaMaskSource ? m_areaMaskSource() : m_areaMask; }
    bool hasAreaMask() const { return m_areaMaskSource || !m_areaMask.isNull(); }
    int maskEpoch() const { return m_maskEpoch; }
    QString metaStyle() const { return m_metaStyle; }
    QString intensity() const { return m_intensity; }
    QString altPrompt() const { return m_altPrompt; }
    const ImageAttachments &altAttachments() const { return m_altAttachments; }
    QVariantList altAttachmentList() const;
    int altQuantity() const { return m_altQuantity; }
    std::optional<QStringList> alternatives() const { return m_alternatives; }
    QVariantList alternativeList() const;
    QString perspectivePrompt() const { return m_perspectivePrompt; }
    int selectedPerspective() const { return m_selectedPerspective; }
    QString selectedEffect() const { return m_selectedEffect; }
    const QList<EditorHistoryEntry> &history() const { return m_history; }
    bool historyLoading() const { return m_historyLoading; }
    QString historyError() const { return m_historyError; }
    const EditorHistoryEntry *historyEntry(const QString &id) const;

    // Navigation.
    Q_INVOKABLE void openCategory(const QString &category);
    Q_INVOKABLE void openSubmenu(const QString &submenu);
    Q_INVOKABLE void goHome();
    // Closes the innermost of detail, submenu and category; false when none was open.
    Q_INVOKABLE bool goUp();

    // Image and messages.
    Q_INVOKABLE void setImage(const QString &url);
    Q_INVOKABLE void flashNotice(const QString &key);
    Q_INVOKABLE void clearError();

    // Models and scale.
    void setModel(const QString &name);
    Q_INVOKABLE void reloadModels();
    Q_INVOKABLE void bumpScale(double delta);
    Q_INVOKABLE void resetScale();

    // Prompts, choices and lists.
    void setSharedPrompt(const QString &text);
    void setSharedAttachments(ImageAttachments attachments);
    void setSharedAttachments(const std::function<ImageAttachments(const ImageAttachments &)> &change);
    Q_INVOKABLE void removeSharedAttachment(const QString &id);
    void setProportion(const QString &value);
    void setResizeProportion(const QString &value);
    void setResizeResolution(const QString &value);
    void setBgPrompt(const QString &text);
    void setBrushTool(const QString &tool);
    void setBrushSize(int size);
    void setBrushSoftness(double softness);
    // The mask canvas's committed mask (coverage in image pixels); a null image when there is none.
    void setAreaMask(const QImage &mask);
    // The committed mask lives on in the canvas that painted it, read only when needed: handing a
    // copy over after every stroke would copy the whole mask on the next one. The canvas hands
    // its mask over (releaseAreaMaskSource) when it goes.
    void setAreaMaskSource(const QObject *owner, std::function<QImage()> source);
    void releaseAreaMaskSource(const QObject *owner, const QImage &mask);
    void setMetaStyle(const QString &style);
    void setIntensity(const QString &intensity);
    void setAltPrompt(const QString &text);
    void setAltAttachments(ImageAttachments attachments);
    Q_INVOKABLE void removeAltAttachment(const QString &id);
    void setAltQuantity(int quantity);
    void setPerspectivePrompt(const QString &text);
    Q_INVOKABLE void addViewerToPrompt();
    // Images the user dropped, pasted or chose, prepared off the UI thread; files that cannot be
    // prepared are skipped. `target` is "shared" or "alt" (appended to that list) or "viewer"
    // (the first becomes the current image).
    Q_INVOKABLE void addFiles(const QList<QUrl> &files, const QString &target);
    void addPrepared(const ImageAttachments &prepared, const QString &target);
    // A pasted picture, already decoded by the platform.
    Q_INVOKABLE void addPastedImage(const QImage &image, const QString &target);
    Q_INVOKABLE void sendToGenerator(const QString &prompt, bool withImage);
    Q_INVOKABLE void sendToMeta(const QString &prompt);

    // Tool runs. Each returns once the operation has ended (or was ignored because one runs).
    QCoro::Task<> runGeneration();
    QCoro::Task<> runReshape();
    QCoro::Task<> runTransparency();
    QCoro::Task<> runInpainting();
    QCoro::Task<> runPerspective();
    QCoro::Task<> runEffect();
    QCoro::Task<> runImprove();
    QCoro::Task<> generateAlternatives();
    Q_INVOKABLE void clearAlternatives();
    // For screens: starts the run named by its operation ("generation", "reshape", "transparency",
    // "inpainting", "perspective", "effect", "improve", "alternatives") without waiting for it.
    Q_INVOKABLE void trigger(const QString &operation);
    // Gives up the running operation: the editor is free again and a late reply is ignored.
    Q_INVOKABLE void cancelOperation();

    // Presets.
    Q_INVOKABLE void selectPerspective(int index, const QString &prompt);
    Q_INVOKABLE void selectEffect(const QString &key);

    // History.
    QCoro::Task<> refreshHistory();
    Q_INVOKABLE void openHistoryEntry(const QString &id);
    Q_INVOKABLE void closeHistory();
    QCoro::Task<> deleteHistoryEntry(QString id);
    Q_INVOKABLE void removeHistoryEntry(const QString &id) { deleteHistoryEntry(id); }
    Q_INVOKABLE void reloadHistory() { refreshHistory(); }
    Q_INVOKABLE void continueFromHistory(const QString &id);

    // The texts the runner shows; they stay Spanish whatever the page language.
    static QString noModelText();
    static QString tokensText();
    static QString failedText();
    static QString timedOutText();

signals:
    void viewChanged();
    void imageChanged();
    void messagesChanged();
    void busyChanged();
    void modelsChanged();
    void optionsChanged();
    void uiScaleChanged();
    void toolsChanged();
    void brushChanged();
    void areaMaskChanged();
    void alternativesChanged();
    void historyChanged();
    // The list of saved results itself changed (not only its loading state).
    void historyListChanged();

private:
    // What an operation checks after each wait: the holder still exists and the operation was not
    // given up meanwhile (a late reply then changes nothing).
    class Current {
    public:
        explicit Current(EditorProvider *editor) : m_editor(editor), m_operation(editor->m_operation) {}
        void check() const;
    private:
        QPointer<EditorProvider> m_editor;
        int m_operation;
    };
    using Operation = std::function<QCoro::Task<>()>;
    QCoro::Task<> run(Operation operation);
    void abandonOperation(const QString &error);
    QCoro::Task<> loadModels(int generation);
    QCoro::Task<ImageReference> referenceFor(QString url);
    QCoro::Task<QList<ImageReference>> referencesFor(QStringList urls);
    QCoro::Task<> produced(Current current, QCoro::Task<boost::json::value> request);
    ImageModel modelFor(const QString &usage) const;

    void setView(const QString &category, const QString &submenu, const QString &historyEntryId);
    void setError(const QString &text);
    void followOptions();
    void addViewerAttachment(bool respectRemoval);
    void setBusy(bool busy);

    AgentServiceClient *m_client;
    ImageFetcher *m_fetcher;
    Timings m_timings;
    std::function<QByteArray(const QString &)> m_guidePicture;
    bool m_authenticated = false;

    QString m_category;
    QString m_submenu;
    QString m_historyEntryId;
    QString m_image;
    QString m_notice;
    QString m_error;
    QTimer m_noticeTimer;
    QTimer m_errorTimer;
    bool m_busy = false;
    int m_operation = 0; // grows with every operation started or given up
    QTimer m_operationDeadline;

    ImageModels m_models;
    bool m_modelsLoading = true;
    QString m_modelsError;
    QString m_model;
    int m_modelsGeneration = 0;
    QTimer m_catalogueRetry;
    QStringList m_lastAvailable;

    double m_uiScale = 1;
    QString m_sharedPrompt;
    ImageAttachments m_sharedAttachments;
    QString m_removedViewerUrl;
    QString m_proportion = QStringLiteral("16:9");
    bool m_proportionPicked = false;
    QString m_resizeProportion = QStringLiteral("match_input_image");
    QString m_resizeResolution = QStringLiteral("2K");
    QString m_bgPrompt;
    QString m_brushTool = QStringLiteral("brush");
    int m_brushSize = 48;
    double m_brushSoftness = 0;
    QImage m_areaMask;
    const QObject *m_areaMaskOwner = nullptr;
    std::function<QImage()> m_areaMaskSource;
    int m_maskEpoch = 0;
    QString m_metaStyle = QStringLiteral("detail");
    QString m_intensity = QStringLiteral("medium");
    QString m_altPrompt;
    ImageAttachments m_altAttachments;
    int m_altQuantity = 5;
    std::optional<QStringList> m_alternatives;
    QString m_perspectivePrompt;
    int m_selectedPerspective = -1;
    QString m_selectedEffect;

    LocalIds m_ids;
    QList<EditorHistoryEntry> m_history;
    bool m_historyLoading = false;
    QString m_historyError;
    int m_historyRequest = 0;
};

} // namespace zorv
