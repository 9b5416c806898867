#include "platform/SecretStore.h"

#include "platform/SecureBuffer.h"

#include <libsecret/secret.h>

#include <gio/gio.h>

#include <utility>

namespace {

const SecretSchema* keychainSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.brisvane.Keychain";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN};
        s.attributes[2] = {"accessGroup", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The attribute table of a query; the caller owns it.
GHashTable* attributesOf(const SecretStore::Query& query)
{
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    g_hash_table_insert(table, g_strdup("account"), g_strdup(query.account.toUtf8().constData()));
    g_hash_table_insert(table, g_strdup("synchronizable"),
                        g_strdup(query.synchronizable ? "true" : "false"));
    if (query.accessGroup)
        g_hash_table_insert(table, g_strdup("accessGroup"),
                            g_strdup(query.accessGroup->toUtf8().constData()));
    return table;
}

// One asynchronous libsecret call run to its end on the calling thread, in
// the thread's own main context, cancelled when the timeout passes.
struct Call
{
    GAsyncResult* result = nullptr;
    bool done = false;
    bool timedOut = false;
    bool abandoned = false;
    GCancellable* cancellable = nullptr;
};

// Time the service gets to confirm a cancellation before the call is given up.
constexpr guint cancellationGraceMs = 3000;

// Bound on the callbacks a finished call may still have queued.
constexpr int maximumDrainIterations = 1000;

void drain(GMainContext* context)
{
    for (int i = 0; i < maximumDrainIterations && g_main_context_pending(context); ++i)
        g_main_context_iteration(context, FALSE);
}

// The main context every call of this thread runs in, for the thread's whole
// life. libsecret's proxies subscribe to signals in the context current when
// they are made and, when dropped (perhaps during a later call, when the
// keyring has gone), hand back what a subscription holds through a callback
// posted there: a context of its own per call would never run it.
GMainContext* callContext()
{
    struct Owner
    {
        GMainContext* context = g_main_context_new();
        ~Owner()
        {
            drain(context);
            g_main_context_unref(context);
        }
    };
    thread_local Owner owner;
    return owner.context;
}

int statusFromError(const GError* error, bool timedOut);

// `finish` sets *error when the call failed.
template <typename Start, typename Finish>
auto runCall(int timeoutMs, Start start, Finish finish, GError** error, bool* timedOut)
{
    GMainContext* context = callContext();
    g_main_context_push_thread_default(context);

    // Heap-held: if the service never confirms the cancellation, the state is
    // left behind for its callback, which frees it when it comes during a
    // later call, rather than freed under it.
    auto* call = new Call;
    call->cancellable = g_cancellable_new();

    start(call->cancellable,
          +[](GObject*, GAsyncResult* result, gpointer data) {
              auto* c = static_cast<Call*>(data);
              if (c->abandoned) {
                  g_object_unref(c->cancellable);
                  delete c;
                  return;
              }
              c->result = G_ASYNC_RESULT(g_object_ref(result));
              c->done = true;
          },
          call);

    GSource* timer = g_timeout_source_new(guint(timeoutMs));
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            c->timedOut = true;
            g_cancellable_cancel(c->cancellable);
            return G_SOURCE_REMOVE;
        },
        call, nullptr);
    g_source_attach(timer, context);

    GSource* giveUp = g_timeout_source_new(guint(timeoutMs) + cancellationGraceMs);
    g_source_set_callback(
        giveUp,
        +[](gpointer data) -> gboolean {
            static_cast<Call*>(data)->abandoned = true;
            return G_SOURCE_REMOVE;
        },
        call, nullptr);
    g_source_attach(giveUp, context);

    while (!call->done && !call->abandoned)
        g_main_context_iteration(context, TRUE);

    g_source_destroy(timer);
    g_source_unref(timer);
    g_source_destroy(giveUp);
    g_source_unref(giveUp);

    *timedOut = call->timedOut;
    decltype(finish(static_cast<GAsyncResult*>(nullptr))) outcome{};
    bool abandoned = !call->done;
    if (!abandoned) {
        outcome = finish(call->result);
        g_object_unref(call->result);
        g_object_unref(call->cancellable);
        delete call;
        // libsecret keeps its connection to the service that answered first;
        // once that daemon has gone, the next call connects anew, so a
        // restarted keyring is found again without restarting the program.
        // Dropped while the context runs: the dropped proxies free their
        // signal subscriptions through callbacks posted to it.
        if (*error && statusFromError(*error, *timedOut) == SecretStore::serviceUnavailable)
            secret_service_disconnect();
        // What the call left queued in its context runs now: the objects it
        // made (the proxies of found items, their signal subscriptions) end
        // through callbacks posted there.
        drain(context);
    }
    g_main_context_pop_thread_default(context);
    if (abandoned)
        *timedOut = true;
    return std::make_pair(!abandoned, outcome);
}

int statusFromError(const GError* error, bool timedOut)
{
    if (timedOut)
        return SecretStore::timedOut;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED:
            return SecretStore::interactionNotAllowed;
        case SECRET_ERROR_ALREADY_EXISTS:
            return SecretStore::duplicateItem;
        default:
            return SecretStore::internalError;
        }
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_DISCONNECTED:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return SecretStore::serviceUnavailable;
        case G_DBUS_ERROR_NO_REPLY:
        case G_DBUS_ERROR_TIMEOUT:
        case G_DBUS_ERROR_TIMED_OUT:
            return SecretStore::timedOut;
        case G_DBUS_ERROR_ACCESS_DENIED:
        case G_DBUS_ERROR_AUTH_FAILED:
            return SecretStore::interactionNotAllowed;
        default:
            return SecretStore::internalError;
        }
    }
    if (error->domain == G_IO_ERROR) {
        if (error->code == G_IO_ERROR_TIMED_OUT || error->code == G_IO_ERROR_CANCELLED)
            return SecretStore::timedOut;
        // The session bus itself could not be reached (no address, no
        // autolaunch, refused connection).
        return SecretStore::serviceUnavailable;
    }
    return SecretStore::internalError;
}

QString messageOf(const GError* error)
{
    return error ? QString::fromUtf8(error->message) : QString();
}

// The status of a call: timed out when it did not finish, the error's status
// when it failed (the error is freed), else `outcome`. Sets the last error
// message (empty without an error).
int callStatus(bool finished, GError* error, bool timedOut, int outcome, QString* lastError)
{
    if (!finished) {
        *lastError = QStringLiteral("The Secret Service did not answer");
        return SecretStore::timedOut;
    }
    *lastError = messageOf(error);
    if (error) {
        const int status = statusFromError(error, timedOut);
        g_error_free(error);
        return status;
    }
    return outcome;
}

} // namespace

SecretStore::SecretStore(int timeoutMs) : m_timeoutMs(timeoutMs > 0 ? timeoutMs : defaultTimeoutMs)
{
}

int SecretStore::exists(const Query& query)
{
    GHashTable* attributes = attributesOf(query);
    GError* error = nullptr;
    bool timedOut = false;
    const auto [finished, found] = runCall(
        m_timeoutMs,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_password_searchv(keychainSchema(), attributes, SECRET_SEARCH_NONE, cancellable,
                                    callback, data);
        },
        [&](GAsyncResult* result) {
            GList* items = secret_password_search_finish(result, &error);
            const bool any = items != nullptr;
            g_list_free_full(items, g_object_unref);
            return any;
        },
        &error, &timedOut);
    g_hash_table_unref(attributes);

    return callStatus(finished, error, timedOut, found ? success : itemNotFound, &m_lastError);
}

int SecretStore::store(const Query& query, const QByteArray& data, const QString& itemLabel)
{
    GHashTable* attributes = attributesOf(query);
    SecretValue* value =
        secret_value_new(data.constData(), data.size(), "application/octet-stream");
    const QByteArray label = (itemLabel.isEmpty() ? query.account : itemLabel).toUtf8();
    GError* error = nullptr;
    bool timedOut = false;
    const auto [finished, stored] = runCall(
        m_timeoutMs,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData) {
            secret_password_storev_binary(keychainSchema(), attributes, SECRET_COLLECTION_DEFAULT,
                                          label.constData(), value, cancellable, callback,
                                          userData);
        },
        [&](GAsyncResult* result) { return bool(secret_password_store_finish(result, &error)); },
        &error, &timedOut);
    secret_value_unref(value);
    g_hash_table_unref(attributes);

    return callStatus(finished, error, timedOut, stored ? success : internalError, &m_lastError);
}

int SecretStore::add(const Query& query, const QByteArray& data, const QString& label)
{
    const int found = exists(query);
    if (found == success)
        return duplicateItem;
    if (found != itemNotFound)
        return found;
    return store(query, data, label);
}

int SecretStore::update(const Query& query, const QByteArray& data, const QString& label)
{
    const int found = exists(query);
    if (found != success)
        return found;
    // Stored with the same attributes, the service replaces the item's secret
    // in place; its attributes stay as they are.
    return store(query, data, label);
}

int SecretStore::load(const Query& query, SecureBuffer* data)
{
    GHashTable* attributes = attributesOf(query);
    GError* error = nullptr;
    bool timedOut = false;
    SecureBuffer bytes;
    // Found by a search that unlocks the item and loads its secret, rather
    // than by secret_password_lookup: libsecret 0.20 keeps the whole reply
    // of a lookup, the secret in it, after the value is freed.
    const auto [finished, found] = runCall(
        m_timeoutMs,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData) {
            secret_password_searchv(keychainSchema(), attributes,
                                    SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), cancellable,
                                    callback, userData);
        },
        [&](GAsyncResult* result) {
            GList* items = secret_password_search_finish(result, &error);
            SecretValue* value = items && SECRET_IS_ITEM(items->data) ? secret_item_get_secret(SECRET_ITEM(items->data))
                                                                      : nullptr;
            g_list_free_full(items, g_object_unref);
            if (!value)
                return false;
            gsize length = 0;
            const gchar* secret = secret_value_get(value, &length);
            bytes.append(QByteArrayView(secret, qsizetype(length)));
            secret_value_unref(value);
            return true;
        },
        &error, &timedOut);
    g_hash_table_unref(attributes);

    const int status = callStatus(finished, error, timedOut, found ? success : itemNotFound, &m_lastError);
    if (status == success && data)
        *data = std::move(bytes);
    return status;
}

int SecretStore::load(const Query& query, QByteArray* data)
{
    SecureBuffer bytes;
    const int status = load(query, data ? &bytes : nullptr);
    if (status == success && data)
        *data = bytes.view().toByteArray();
    return status;
}

int SecretStore::remove(const Query& query)
{
    GHashTable* attributes = attributesOf(query);
    GError* error = nullptr;
    bool timedOut = false;
    const auto [finished, removed] = runCall(
        m_timeoutMs,
        [&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData) {
            secret_password_clearv(keychainSchema(), attributes, cancellable, callback, userData);
        },
        [&](GAsyncResult* result) { return bool(secret_password_clear_finish(result, &error)); },
        &error, &timedOut);
    g_hash_table_unref(attributes);

    return callStatus(finished, error, timedOut, removed ? success : itemNotFound, &m_lastError);
}
