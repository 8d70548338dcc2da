/*
 * Reads, sets and restores the GNOME desktop's proxy through GSettings. The mode and the list of
 * ignored hosts live in a root schema, host and port in one child schema per scheme. read()
 * produces the JSON that restore() later takes back, so the two must agree on its keys. The
 * factory at the end yields a backend only where the root schema is installed.
 */
#include "plugins/proxy/system_proxy.h"

#include <QJsonArray>

#include <gio/gio.h>

#include <stdexcept>

namespace brisel {

namespace {

constexpr const char* kSchema = "org.gnome.system.proxy";
// Each name is both the suffix of a child schema, as in "org.gnome.system.proxy.http", and the key
// of that scheme's saved values.
constexpr const char* kSchemes[] = {"http", "https", "socks"};

// GSettings objects are reference counted, so giving one up means dropping a reference, not
// deleting it.
struct Unref {
    void operator()(GSettings* settings) const { g_object_unref(settings); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

// g_settings_new aborts the program when the schema is not installed, so the factory's lookup has
// to come first.
Settings open(const char* schema) { return Settings(g_settings_new(schema)); }

// Takes ownership: the getter returns a newly allocated string, which is freed once copied.
QString takeString(gchar* text) {
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

// Takes ownership of a null-terminated array and its strings; a null list gives an empty result.
QStringList takeList(gchar** list) {
    QStringList result;
    for (gchar** item = list; item != nullptr && *item != nullptr; ++item) {
        result.append(QString::fromUtf8(*item));
    }
    g_strfreev(list);
    return result;
}

// The pointers borrow from bytes, which must therefore outlive the call. The closing nullptr marks
// the end of the array, so an empty list is passed as that one element.
void setList(GSettings* settings, const char* key, const QStringList& values) {
    std::vector<QByteArray> bytes;
    for (const QString& value : values) {
        bytes.push_back(value.toUtf8());
    }
    std::vector<const gchar*> pointers;
    for (const QByteArray& value : bytes) {
        pointers.push_back(value.constData());
    }
    pointers.push_back(nullptr);
    g_settings_set_strv(settings, key, pointers.data());
}

class GnomeProxyBackend : public SystemProxyBackend {
  public:
    QString name() const override { return QStringLiteral("GSettings"); }

    QJsonObject read() override {
        const Settings root = open(kSchema);
        QJsonObject saved{
            {QStringLiteral("mode"), takeString(g_settings_get_string(root.get(), "mode"))},
            {QStringLiteral("ignore-hosts"),
             QJsonArray::fromStringList(takeList(g_settings_get_strv(root.get(), "ignore-hosts")))},
        };
        for (const char* scheme : kSchemes) {
            const Settings child = open((std::string(kSchema) + "." + scheme).c_str());
            saved.insert(
                QString::fromLatin1(scheme),
                QJsonObject{{QStringLiteral("host"), takeString(g_settings_get_string(child.get(), "host"))},
                            {QStringLiteral("port"), g_settings_get_int(child.get(), "port")}});
        }
        return saved;
    }

    // The mode is switched last, so programs do not see "manual" while the hosts and ports are
    // still the old ones.
    void apply(int port, const QStringList& bypass) override {
        const Settings root = open(kSchema);
        for (const char* scheme : kSchemes) {
            const Settings child = open((std::string(kSchema) + "." + scheme).c_str());
            g_settings_set_string(child.get(), "host", "127.0.0.1");
            g_settings_set_int(child.get(), "port", port);
        }
        setList(root.get(), "ignore-hosts", bypass);
        g_settings_set_string(root.get(), "mode", "manual");
        // GSettings writes are asynchronous; this waits until they have been handed over, which
        // matters if the process ends soon after.
        g_settings_sync();
    }

    // Values missing from the record become an empty host, port 0 and mode "none". Settings that
    // apply() leaves alone need no restoring.
    void restore(const QJsonObject& saved) override {
        const Settings root = open(kSchema);
        for (const char* scheme : kSchemes) {
            const QJsonObject values = saved.value(QString::fromLatin1(scheme)).toObject();
            const Settings child = open((std::string(kSchema) + "." + scheme).c_str());
            g_settings_set_string(child.get(), "host",
                                  values.value(QStringLiteral("host")).toString().toUtf8());
            g_settings_set_int(child.get(), "port", values.value(QStringLiteral("port")).toInt());
        }
        QStringList hosts;
        for (const auto& host : saved.value(QStringLiteral("ignore-hosts")).toArray()) {
            hosts.append(host.toString());
        }
        setList(root.get(), "ignore-hosts", hosts);
        const QByteArray mode = saved.value(QStringLiteral("mode")).toString(QStringLiteral("none")).toUtf8();
        // If the saved mode cannot be set, fall back to "none" so that the desktop is not left on
        // "manual".
        if (!g_settings_set_string(root.get(), "mode", mode.constData())) {
            g_settings_set_string(root.get(), "mode", "none");
        }
        g_settings_sync();
    }
};

}  // namespace

// The lookup also searches parent sources (TRUE) and returns a reference, released at once because
// only the schema's presence matters. A null result means that this desktop has no such settings.
std::unique_ptr<SystemProxyBackend> makeGnomeProxyBackend() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source != nullptr ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
    if (schema == nullptr) {
        return nullptr;
    }
    g_settings_schema_unref(schema);
    return std::make_unique<GnomeProxyBackend>();
}

}  // namespace brisel
