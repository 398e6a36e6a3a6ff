/*
 * Collects host names by browsing the daemon for each service type and resolving the announcements
 * from other machines. BrowseHosts keeps one TDnsSdBrowse on its stack and turns the poll loop
 * itself; Browsed and Resolved run inside that loop, on the caller's thread, and reach the shared
 * state through their Data pointer. They add to Hosts and move the two pending counters, which
 * tell BrowseHosts when it may stop early. Without ZEL_HAVE_AVAHI a class of the same name refuses
 * each call.
 */
#include "platform/PlatformDnsSd.h"

#ifdef ZEL_HAVE_AVAHI
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>
#endif

#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

namespace {

#ifdef ZEL_HAVE_AVAHI
// One browse: a browser per service type, a resolver per announcement found,
// all on one poll loop of our own that ends when every browser has its first
// answers and every resolver has answered, or when the time is up.
struct TDnsSdBrowse {
    AvahiSimplePoll* Poll = nullptr;
    AvahiClient* Client = nullptr;
    std::vector<AvahiServiceBrowser*> Browsers;
    std::vector<AvahiServiceResolver*> Resolvers;
    // Browsers that have not yet reported the end of their first batch; Browsed counts them down.
    int BrowsersPending = 0;
    int ResolversPending = 0;
    QStringList Hosts;

    // Frees users before what they use: resolvers and browsers hang on the client, the client on
    // the poll loop. Resolvers still listed here had not answered when the loop ended.
    ~TDnsSdBrowse() {
        for (AvahiServiceResolver* resolver : Resolvers) avahi_service_resolver_free(resolver);
        for (AvahiServiceBrowser* browser : Browsers) avahi_service_browser_free(browser);
        if (Client) avahi_client_free(Client);
        if (Poll) avahi_simple_poll_free(Poll);
    }

    // The first spelling wins: after "Studio.local", a later "studio.local" is dropped. Names stay
    // in the order the answers came in.
    void Add(const QString& Host) {
        if (Host.isEmpty()) return;
        if (!Hosts.contains(Host, Qt::CaseInsensitive)) Hosts << Host;
    }

    bool Done() const { return BrowsersPending <= 0 && ResolversPending <= 0; }

    // A failed lookup falls back to the announced name, so the machine still appears in the
    // result.
    static void Resolved(AvahiServiceResolver* Resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent Event,
                         const char* Name, const char*, const char*, const char* HostName, const AvahiAddress*,
                         uint16_t, AvahiStringList*, AvahiLookupResultFlags, void* Data) {
        auto* browse = static_cast<TDnsSdBrowse*>(Data);
        if (Event == AVAHI_RESOLVER_FOUND && HostName)
            browse->Add(QString::fromUtf8(HostName));
        else if (Name)
            browse->Add(ServiceHost(QString::fromUtf8(Name)));
        // One answer is all a browse needs.
        const auto own = std::find(browse->Resolvers.begin(), browse->Resolvers.end(), Resolver);
        // The resolver leaves the list before it is freed, or the destructor would free it a
        // second time. The counter moves together with the list, so it stays equal to the list's
        // length.
        if (own != browse->Resolvers.end()) {
            browse->Resolvers.erase(own);
            avahi_service_resolver_free(Resolver);
            --browse->ResolversPending;
        }
    }

    static void Browsed(AvahiServiceBrowser*, AvahiIfIndex Interface, AvahiProtocol Protocol, AvahiBrowserEvent Event,
                        const char* Name, const char* Type, const char* Domain, AvahiLookupResultFlags Flags,
                        void* Data) {
        auto* browse = static_cast<TDnsSdBrowse*>(Data);
        switch (Event) {
            case AVAHI_BROWSER_NEW: {
                if (Flags & AVAHI_LOOKUP_RESULT_LOCAL) break;  // this machine itself
                AvahiServiceResolver* resolver = avahi_service_resolver_new(
                    browse->Client, Interface, Protocol, Name, Type, Domain, AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0),
                    &TDnsSdBrowse::Resolved, browse);
                if (resolver) {
                    browse->Resolvers.push_back(resolver);
                    ++browse->ResolversPending;
                } else {
                    browse->Add(ServiceHost(QString::fromUtf8(Name)));
                }
                break;
            }
            // Either event ends the wait for this browser; a failed one sends nothing more and
            // would otherwise hold the loop until the deadline.
            case AVAHI_BROWSER_ALL_FOR_NOW:
            case AVAHI_BROWSER_FAILURE:
                --browse->BrowsersPending;
                break;
            default:
                break;
        }
    }

    // A workstation announces itself as "host [aa:bb:cc:dd:ee:ff]".
    static QString ServiceHost(QString Name) {
        // For "host [aa:bb:cc:dd:ee:ff]" the bracket part starts at 4, which leaves "host". A name
        // with nothing before the bracket is kept whole.
        const qsizetype open = Name.lastIndexOf(QLatin1String(" ["));
        if (open > 0 && Name.endsWith(QLatin1Char(']'))) Name.truncate(open);
        return Name.trimmed();
    }
};

class TAvahiDnsSd : public TPlatformDnsSd {
public:
    bool BrowseHosts(const QStringList& ServiceTypes, int TimeoutMs, QStringList& Hosts, QString& Error) override {
        Hosts.clear();
        Error.clear();
        TDnsSdBrowse browse;
        browse.Poll = avahi_simple_poll_new();
        if (!browse.Poll) {
            Error = QStringLiteral("no poll loop");
            return false;
        }
        int error = 0;
        // With no flags set, creation fails at once when the daemon is not running, instead of
        // waiting for it.
        browse.Client =
            avahi_client_new(avahi_simple_poll_get(browse.Poll), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!browse.Client) {
            Error = QString::fromUtf8(avahi_strerror(error));
            return false;
        }
        for (const QString& type : ServiceTypes) {
            const QByteArray name = type.toUtf8();
            AvahiServiceBrowser* browser =
                avahi_service_browser_new(browse.Client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, name.constData(), nullptr,
                                          AvahiLookupFlags(0), &TDnsSdBrowse::Browsed, &browse);
            if (!browser) continue;
            browse.Browsers.push_back(browser);
            ++browse.BrowsersPending;
        }
        // A QDeadlineTimer of -1 never expires, so negative times are raised to 0, which is
        // expired from the start.
        const QDeadlineTimer deadline(std::max(0, TimeoutMs));
        // Each turn waits 50 ms at most, and less near the end: with 20 ms left it waits no longer
        // than 20. A nonzero result means the loop has quit or failed; the names found so far are
        // still returned.
        while (!browse.Done() && !deadline.hasExpired())
            if (avahi_simple_poll_iterate(browse.Poll, int(std::clamp<qint64>(deadline.remainingTime(), 0, 50))) != 0)
                break;
        Hosts = browse.Hosts;
        return true;
    }
};
#else
class TAvahiDnsSd : public TPlatformDnsSd {
public:
    bool BrowseHosts(const QStringList&, int, QStringList& Hosts, QString& Error) override {
        Hosts.clear();
        Error = QStringLiteral("built without DNS-SD");
        return false;
    }
};
#endif

}  // namespace

std::unique_ptr<TPlatformDnsSd> NewPlatformDnsSd() { return std::make_unique<TAvahiDnsSd>(); }
