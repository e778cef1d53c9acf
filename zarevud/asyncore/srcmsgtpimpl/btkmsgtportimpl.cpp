// The message transport: identity, peers, envelopes, registries, recovery
// window and shutdown.
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/btk_asyncore_startup.h"
#include "zarevud/asyncore/srcaevents/btkevbus.h"
#include "zarevud/asyncore/srcaevents/btkevevent.h"
#include "zarevud/asyncore/srcaevents/btkevhandler.h"
#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/asyncore/srcmsg/btkdeviceid.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgchimpl.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtcinst.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgvchannel.h"
#include "zarevud/baselib/streamsrc/btkstream.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/btk_fatal.h"

namespace {

constexpr const char* PORT_SOURCE = "btkmsgtportimpl";
// The length of a uuid written as bare hex digits, two for each of its 16 bytes. The terminator is
// not counted, which is why Start copies one character more.
constexpr int32_t ID_DIGITS = 32;
// The shutdown's publish flags.
constexpr uint32_t SHUTDOWN_FLAGS = 0x18000000;

bool end_window(btkEvBaseHandler*, int32_t reason, int64_t, btkNtfRecord*, int64_t argument)
{
    // The timer passes the transport as a plain number, set in Start. Only a real time-out ends
    // the window; a call for another reason, such as a stopped timer, changes nothing.
    if ((reason & BTK_EV_REASON_TIMEOUT) != 0)
        reinterpret_cast<btkMsgTransportImpl*>(argument)->EndRecoveryWindow();
    return true;
}

bool empty_text(const char* text)
{
    return text == nullptr || *text == 0;
}

} // namespace

// ---- identity ----------------------------------------------------------------------------

void btkMsgTransportImplBase::init_identity(void* object)
{
    // Run through btkRunOnce. Each failure returns early and leaves the ready flag at its old
    // value, so half-made ids are not handed out by the methods that ask IdentityReady first.
    auto* transport = static_cast<btkMsgTransportImplBase*>(object);
    if (!btkDeviceId_Get(transport->m_device_id, transport->m_net_root))
        return;
    if (!btkUuid_NewText(transport->m_instance_id))
        return;
    if (btkUuid_FromText(transport->m_device_uuid, transport->m_device_id, BTK_UUID_TERMINATED, nullptr,
                         BTK_UUID_FORM_COMPACT) != E_OK ||
        btkUuid_FromText(transport->m_instance_uuid, transport->m_instance_id, BTK_UUID_TERMINATED, nullptr,
                         BTK_UUID_FORM_COMPACT) != E_OK)
        return;
    // Set last, after both texts and both binary forms are complete.
    transport->m_identity_ready = 1;
}

bool btkMsgTransportImplBase::IdentityReady()
{
    (void)btkRunOnce(&m_identity_once, this, init_identity, nullptr);
    // The flag, not the result of btkRunOnce, tells whether the ids were made.
    return m_identity_ready != 0;
}

int32_t btkMsgTransportImplBase::GetDeviceUuid(uint8_t* out)
{
    if (out == nullptr)
        return E_INVALID_ARG;
    if (!IdentityReady())
        return E_INIT_FAILED;
    // The caller's buffer must hold BTK_UUID_SIZE bytes; its size is not passed and cannot be
    // checked.
    std::memcpy(out, m_device_uuid, BTK_UUID_SIZE);
    return E_OK;
}

int32_t btkMsgTransportImplBase::GetInstanceUuid(uint8_t* out)
{
    if (out == nullptr)
        return E_INVALID_ARG;
    if (!IdentityReady())
        return E_INIT_FAILED;
    // Start may replace the instance id by the one in its peer's address, so a value read before
    // Start can differ from one read after it.
    std::memcpy(out, m_instance_uuid, BTK_UUID_SIZE);
    return E_OK;
}

// ---- makers ------------------------------------------------------------------------------

int32_t btkMsgTransportImplBase::NewPeer(btkMsgPeer** out, const char* peer_id, const char* instance_id,
                                         const char* device_id)
{
    // The slot must be empty on entry, so that a reference the caller still holds is not
    // overwritten. On failure it stays null.
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    // The transport's own identity is needed only when the device or the instance is missing. With
    // both given, a peer can be made even where the identity could not.
    if (empty_text(device_id) || empty_text(instance_id)) {
        if (!IdentityReady())
            return E_INIT_FAILED;
        if (empty_text(device_id))
            device_id = m_device_id;
        if (empty_text(instance_id))
            instance_id = m_instance_id;
    }
    // Declared outside the branch because peer_id may point into it until FormatAddress has used
    // it.
    char fresh[BTK_DEVICE_ID_TEXT];
    if (empty_text(peer_id)) {
        // With no peer id each call makes a new one, so two calls with the same device and
        // instance give two different peers.
        if (!btkUuid_NewText(fresh))
            return E_INIT_FAILED;
        peer_id = fresh;
    }
    auto* peer = new (std::nothrow) btkMsgPeer();
    if (peer == nullptr)
        return E_NO_MEMORY;
    if (!peer->FormatAddress(GetScheme(), device_id, instance_id, peer_id)) {
        peer->Release();
        return E_INVALID_ARG;
    }
    *out = peer;
    return E_OK;
}

int32_t btkMsgTransportImplBase::NewEnvelope(btkMsgEnvelopeImpl** out, btkIStream* stream, uint64_t size)
{
    if (out == nullptr || *out != nullptr)
        return E_INVALID_ARG;
    // A stream whose state is not zero is refused before anything is allocated.
    if (stream != nullptr && stream->StateOf() != 0)
        return E_BAD_STREAM_STATE;
    // The returned code is no help here, as CreateEnvelope gives E_OK even when the allocation
    // failed; the pointer is what tells.
    btkMsgEnvelopeImpl* envelope = nullptr;
    (void)CreateEnvelope(&envelope);
    if (envelope == nullptr)
        return E_NO_MEMORY;
    // A missing stream or a size of 0 gives an envelope without a message, and that counts as
    // success.
    if (stream != nullptr && size != 0) {
        auto* message = new (std::nothrow) btkMessage(stream, size);
        if (message == nullptr) {
            envelope->Release();
            return E_NO_MEMORY;
        }
        (void)envelope->SetMessage(message);
        message->Release();
    }
    *out = envelope;
    return E_OK;
}

namespace {

// A selector of 0 needs an empty handler slot; another selector takes an
// empty one or none.
bool handler_slot_fits(int32_t kind, btkEvBaseHandler** handler)
{
    if (kind == 0)
        return handler != nullptr && *handler == nullptr;
    return handler == nullptr || *handler == nullptr;
}

} // namespace

int32_t btkMsgTransportImplBase::NewAcceptor(btkChannelAcceptor** out, btkEvObject* link, btkMsgPeer* local,
                                             int32_t kind, btkEvBaseHandler** handler, int32_t mode)
{
    // The handler slot is checked against the kind before anything is made, so a wrong call has no
    // side effects such as a registered acceptor.
    if (out == nullptr || *out != nullptr || local == nullptr || !handler_slot_fits(kind, handler))
        return E_INVALID_ARG;
    btkChannelAcceptor* acceptor = nullptr;
    const int32_t code = CreateAcceptor(&acceptor, link, local, kind, mode);
    if (code != E_OK)
        return code;
    if (acceptor == nullptr)
        return E_NO_MEMORY;
    // The handler is opened for the caller only after the object exists, and out is written last,
    // so the caller sees an acceptor only together with its handler.
    if (btk_comm_open_for_caller(acceptor, handler) != E_OK)
        return E_NO_MEMORY;
    *out = acceptor;
    return E_OK;
}

int32_t btkMsgTransportImplBase::NewConnector(btkChannelConnector** out, btkEvObject* link, btkMsgPeer* remote,
                                              btkMsgPeer* local, int32_t kind, btkEvBaseHandler** handler,
                                              int32_t mode)
{
    // A null remote passes this check on purpose of the link case: CreateConnector needs the
    // remote only when it has no link to stand on.
    if (out == nullptr || *out != nullptr || local == nullptr || !handler_slot_fits(kind, handler))
        return E_INVALID_ARG;
    btkChannelConnector* connector = nullptr;
    const int32_t code = CreateConnector(&connector, link, remote, local, kind, mode);
    if (code != E_OK)
        return code;
    if (connector == nullptr)
        return E_NO_MEMORY;
    if (btk_comm_open_for_caller(connector, handler) != E_OK)
        return E_NO_MEMORY;
    *out = connector;
    return E_OK;
}

// ---- the transport -----------------------------------------------------------------------

btkMsgTransportImpl::btkMsgTransportImpl(int32_t recovery_window, int32_t shutdown_wait, const char* net_root)
    : m_recovery_window(recovery_window), m_shutdown_wait(shutdown_wait)
{
    // The field belongs to the base class and so cannot stand in the initialiser list. It has to
    // be set before the first IdentityReady, which uses it to get the device id.
    m_net_root = net_root;
}

btkMsgTransportImpl::~btkMsgTransportImpl()
{
    // The timer goes first, since its callback holds a bare pointer to this object and works on
    // the maps released below.
    if (m_window_timer != nullptr) {
        btkEv::Stop(m_window_timer, true);
        m_window_timer->Release();
    }
    for (auto& entry : m_recovering)
        release_waiting(entry.second);
    for (auto& entry : m_acceptors)
        entry.second->Release();
    if (m_default_route != nullptr)
        m_default_route->Release();
    if (m_completion != nullptr)
        m_completion->Release();
}

void btkMsgTransportImpl::release_waiting(Waiting& waiting)
{
    // Each waiting entry owns two references, on the request and on the requester. Its
    // link_handler is only the address of a slot in a link and is not released.
    for (auto& entry : waiting) {
        entry.second.request->Release();
        entry.second.requester->Release();
    }
    waiting.clear();
}

int32_t btkMsgTransportImpl::Start(btkMsgPeer* peer)
{
    // A null peer, or an identity that could not be made, skips this part; the recovery window
    // opens all the same.
    if (peer != nullptr && IdentityReady()) {
        // The identity is made first, so that the copy stays; only a full
        // 32-digit instance field replaces the text, and the uuid follows it.
        const btkString instance = peer->Address().GetToken("/", 2, 0);
        // The text is parsed into a local first, so an instance field that is no valid uuid leaves
        // both the text and the binary form as they were.
        uint8_t uuid[BTK_UUID_SIZE];
        if (instance.Length() == ID_DIGITS &&
            btkUuid_FromText(uuid, instance.Text(), BTK_UUID_TERMINATED, nullptr, BTK_UUID_FORM_COMPACT) == E_OK) {
            std::memcpy(m_instance_id, instance.Text(), ID_DIGITS + 1);
            std::memcpy(m_instance_uuid, uuid, BTK_UUID_SIZE);
        }
    }
    btkEvTimer* timer = nullptr;
    if (btkEv::NewTimer(&timer, nullptr, end_window, this, nullptr, 0, 1)) {
        // The window is given in milliseconds and split into seconds and microseconds: 2500
        // becomes 2 and 500000.
        const btkTimeValue window{m_recovery_window / 1000, (m_recovery_window % 1000) * 1000};
        std::lock_guard<std::mutex> hold(m_lock);
        // A second Start replaces the running timer, so the earlier one cannot cut the new window
        // short by its own time-out once it is stopped.
        if (m_window_timer != nullptr) {
            btkEv::Stop(m_window_timer, false);
            m_window_timer->Release();
        }
        m_window_timer = timer;
        (void)btkEv::Arm(timer, &window, false);
        m_window_open = true;
    } else {
        // Without a timer the window opens just the same, and it then stays open until
        // EndRecoveryWindow is called.
        std::lock_guard<std::mutex> hold(m_lock);
        m_window_open = true;
    }
    return E_OK;
}

bool btkMsgTransportImpl::RecoveryWindowOpen()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_window_open;
}

void btkMsgTransportImpl::EndRecoveryWindow()
{
    // The flag and the map change under one lock. AddPendingRecovery tests the flag under the same
    // lock, so no request can slip in after the map was emptied and wait for an answer that does
    // not come.
    std::lock_guard<std::mutex> hold(m_lock);
    m_window_open = false;
    for (auto& names : m_recovering) {
        for (auto& entry : names.second) {
            RecoveringConnector& waiting = entry.second;
            // Each waiting requester gets a refusal with the request's sender and receiver
            // exchanged. If there is no memory for it, the entry is dropped without a notice.
            auto* refusal = new (std::nothrow) btkMsgEnvelopeImpl(btkMsgControl::VRECOVER_NACK, false);
            if (refusal != nullptr) {
                (void)refusal->SetSender(waiting.request->Receiver(), false);
                (void)refusal->SetReceiver(waiting.request->Sender(), false);
                // A successful Notify takes the envelope over and frees it through
                // btk_msg_release_envelope; only after a failed one is the reference still ours to
                // drop.
                if (!waiting.requester->Notify(nullptr, BTK_MTP_EV_RECOVER_NACK, refusal, btk_msg_release_envelope, 0, this))
                    refusal->Release();
            }
        }
        release_waiting(names.second);
    }
    m_recovering.clear();
}

int32_t btkMsgTransportImpl::CreateEnvelope(btkMsgEnvelopeImpl** out)
{
    if (out == nullptr)
        return E_INVALID_ARG;
    *out = new (std::nothrow) btkMsgEnvelopeImpl();
    return E_OK;
}

int32_t btkMsgTransportImpl::CreateAcceptor(btkChannelAcceptor** out, btkEvObject* link, btkMsgPeer* local,
                                            int32_t kind, int32_t mode)
{
    (void)mode;
    if (out == nullptr)
        return E_INVALID_ARG;
    // A link decides the type: on a connection acceptor a transport-channel acceptor is built,
    // without one a virtual-channel acceptor that is entered under the local peer's id. Only the
    // second can be found by FindAcceptor.
    if (link != nullptr) {
        // An event object that is not a connection acceptor is refused instead of being cast
        // blindly.
        auto* acceptor = dynamic_cast<btkAcceptor*>(link);
        if (acceptor == nullptr)
            return E_INVALID_ARG;
        *out = new (std::nothrow) btkTCAcceptor(local, acceptor, kind);
        return *out != nullptr ? E_OK : E_NO_MEMORY;
    }
    auto* acceptor = new (std::nothrow) btkVCAcceptor(local, nullptr, kind, (mode & 1) != 0);
    if (acceptor == nullptr)
        return E_NO_MEMORY;
    // The registry takes its own reference, so after success the caller and the map each hold one.
    // After a failure the one from the creation is dropped here.
    if (!RegisterAcceptor(acceptor, local->GetPeerId())) {
        acceptor->Release();
        return E_NO_MEMORY;
    }
    *out = acceptor;
    return E_OK;
}

int32_t btkMsgTransportImpl::CreateConnector(btkChannelConnector** out, btkEvObject* link, btkMsgPeer* remote,
                                             btkMsgPeer* local, int32_t kind, int32_t mode)
{
    (void)mode;
    if (out == nullptr)
        return E_INVALID_ARG;
    // There are three ways: a given link is used as it is, a remote with a known endpoint gets a
    // new connection connector, and a remote without one gets a virtual-channel connector.
    btkConnector* connector = nullptr;
    if (link != nullptr) {
        connector = dynamic_cast<btkConnector*>(link);
        if (connector == nullptr)
            return E_INVALID_ARG;
        // Counted so that this method owns one reference here as it does for a connector it makes
        // itself; the Release at the end serves both.
        connector->AddRef();
    } else {
        if (remote == nullptr)
            return E_INVALID_ARG;
        btkCommTransport* transport = nullptr;
        btkCommEndpoint* endpoint = remote->FindEndpoint(&transport);
        if (endpoint == nullptr) {
            *out = new (std::nothrow) btkVCConnector(remote, local, kind, (mode & 1) != 0);
            return *out != nullptr ? E_OK : E_NO_MEMORY;
        }
        btkString address;
        int32_t code = endpoint->AddressText(address);
        btkEvBaseHandler* handler = nullptr;
        if (code == E_OK)
            code = transport->NewConnector(&connector, address.Text(), kind, &handler);
        // The connection connector's own handler is not needed and is dropped before the code is
        // looked at, so it is not kept on a failure either.
        if (handler != nullptr)
            handler->Release();
        if (code != E_OK)
            return code;
    }
    *out = new (std::nothrow) btkTCConnector(connector, local, kind);
    // btkTCConnector took its own reference when it was built. If its allocation failed, this
    // Release drops the connector this method made.
    connector->Release();
    return *out != nullptr ? E_OK : E_NO_MEMORY;
}

// ---- routes ------------------------------------------------------------------------------

bool btkMsgTransportImpl::AddRoute(btkMsgTransportRoute* route, const char* peer_id)
{
    (void)route;
    (void)peer_id;
    btk_fatal("Not implemented", "btkMsgTransportImpl::AddRoute", PORT_SOURCE, __LINE__);
    return false;
}

btkMsgEnvelopeImpl* btkMsgTransportImpl::make_announcement(btkMsgTransportAcceptor* acceptor)
{
    // The announcement says that an acceptor is there and whether it is recoverable. Only the
    // sender is set, and the result is null when memory is short, so callers must test it.
    auto* announcement = new (std::nothrow) btkMsgEnvelopeImpl(btkMsgControl::VACCEPT, acceptor->IsRecoverable());
    if (announcement != nullptr)
        (void)announcement->SetSender(acceptor->AcceptorPeer(), false);
    return announcement;
}

bool btkMsgTransportImpl::SetDefaultRoute(btkMsgTransportRoute* route)
{
    // The announcements are built under the lock but sent after it is left. A route that calls
    // back into the transport would otherwise wait for a mutex its own thread holds.
    std::vector<btkMsgEnvelopeImpl*> announcements;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // The new route is counted before the old one is released, so setting the same route again
        // does not destroy it.
        if (route != nullptr)
            route->AddRef();
        if (m_default_route != nullptr)
            m_default_route->Release();
        m_default_route = route;
        // Acceptors registered before the route was set are announced on it here; later ones are
        // announced by RegisterAcceptor. One whose announcement cannot be allocated is passed
        // over, and the method still returns true.
        for (auto& entry : m_acceptors)
            if (btkMsgEnvelopeImpl* announcement = make_announcement(entry.second); announcement != nullptr)
                announcements.push_back(announcement);
    }
    for (btkMsgEnvelopeImpl* announcement : announcements) {
        // With a null route the default is just taken away, and the announcements are released
        // unsent.
        if (route != nullptr)
            (void)route->SendAndRetain(announcement);
        announcement->Release();
    }
    return true;
}

bool btkMsgTransportImpl::RemoveRoute(const char* peer_id)
{
    if (peer_id == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    return m_routes.erase(peer_id) != 0;
}

bool btkMsgTransportImpl::FindRoute(btkMsgTransportRoute** out, btkMsgPeer* peer)
{
    if (out == nullptr || peer == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    // The default route is only the fallback: an entry for the peer's id wins over it.
    btkMsgTransportRoute* route = m_default_route;
    if (const auto found = m_routes.find(peer->GetPeerId()); found != m_routes.end())
        route = found->second;
    if (route == nullptr)
        return false;
    // The caller's reference is taken while the lock is held, so SetDefaultRoute cannot release
    // the route in between.
    route->AddRef();
    *out = route;
    return true;
}

// ---- acceptors and waiting re-open requests ------------------------------------------------

bool btkMsgTransportImpl::RegisterAcceptor(btkMsgTransportAcceptor* acceptor, const char* name)
{
    if (acceptor == nullptr || name == nullptr)
        return false;
    // Requests that waited for this name are moved here under the lock and answered after it,
    // since AcceptRecovery and Notify run code outside this class.
    Waiting waiting;
    btkMsgTransportRoute* route = nullptr;
    // This reference belongs to the registry, beside the one the caller keeps.
    acceptor->AddRef();
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // A name holds one acceptor. Registering it again replaces the earlier one and drops the
        // registry's reference on it.
        btkMsgTransportAcceptor*& slot = m_acceptors[name];
        if (slot != nullptr)
            slot->Release();
        slot = acceptor;
        // Once the window is closed there is nothing to fetch, as EndRecoveryWindow has emptied
        // the map.
        if (m_window_open) {
            if (auto found = m_recovering.find(name); found != m_recovering.end()) {
                waiting.swap(found->second);
                m_recovering.erase(found);
            }
        }
        // Read in the same locked step that stores the acceptor. SetDefaultRoute walks the
        // acceptors under this lock too, so an acceptor is either seen there or meets the new
        // route here, and none falls between the two.
        route = m_default_route;
        if (route != nullptr)
            route->AddRef();
    }
    if (route != nullptr) {
        btkMsgEnvelopeImpl* announcement = make_announcement(acceptor);
        if (announcement == nullptr) {
            // An acceptor that cannot be announced is not left registered: its entry is taken out
            // again, which also drops the registry's reference.
            route->Release();
            (void)RemoveAcceptor(nullptr, name);
            release_waiting(waiting);
            return false;
        }
        (void)route->SendAndRetain(announcement);
        announcement->Release();
        route->Release();
    }
    if (!waiting.empty()) {
        // The lock is no longer held, so another thread may remove the acceptor from the map; this
        // reference keeps it alive through the loop.
        acceptor->AddRef();
        for (auto& entry : waiting) {
            RecoveringConnector& request = entry.second;
            const int32_t code = acceptor->AcceptRecovery(request.request, request.requester, request.link_handler, true);
            // The requester gets the address of the handler slot, not the handler. on_link_ready
            // finds the link by that address and lists it if the slot was filled.
            if ((code == E_OK || code == E_IN_PROGRESS) && request.link_handler != nullptr)
                (void)request.requester->Notify(nullptr, BTK_MTP_EV_LINK_READY, request.link_handler, nullptr, 0,
                                                this);
        }
        release_waiting(waiting);
        acceptor->Release();
    }
    return true;
}

bool btkMsgTransportImpl::FindAcceptor(btkMsgTransportAcceptor** out, const char* name)
{
    if (name == nullptr)
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_acceptors.find(name);
    if (found == m_acceptors.end())
        return false;
    // A null out turns the call into a plain test for the name. Otherwise the caller gets a
    // reference of its own, taken before the lock is left.
    if (out != nullptr) {
        found->second->AddRef();
        *out = found->second;
    }
    return true;
}

bool btkMsgTransportImpl::RemoveAcceptor(btkMsgTransportAcceptor** out, const char* name)
{
    if (name == nullptr)
        return false;
    // The entry leaves the map under the lock, but its reference is passed on or dropped after it.
    // If the Release destroys the acceptor, its destructor then runs without the mutex held.
    btkMsgTransportAcceptor* removed = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        const auto found = m_acceptors.find(name);
        if (found == m_acceptors.end())
            return false;
        removed = found->second;
        m_acceptors.erase(found);
    }
    if (out != nullptr)
        *out = removed;
    else
        removed->Release();
    return true;
}

int32_t btkMsgTransportImpl::AddPendingRecovery(const char* name, btkMsgEnvelopeImpl* request,
                                                btkEvHandler* requester, btkEvHandler** link_handler)
{
    if (name == nullptr || request == nullptr || requester == nullptr)
        return E_INVALID_ARG;
    btkMsgTransportAcceptor* acceptor = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // After the window no request may wait, and on_recover turns this code into a refusal for
        // the far side.
        if (!m_window_open)
            return E_SUBSYS_IS_NOT_AVAILABLE;
        // An acceptor that registered since the caller's own search is used at once, after the
        // lock is left. Queuing the request instead would leave it waiting, as that registration
        // has already collected its requests.
        if (const auto found = m_acceptors.find(name); found != m_acceptors.end()) {
            acceptor = found->second;
            acceptor->AddRef();
        } else {
            Waiting& waiting = m_recovering[name];
            // Requests are kept by acceptor name and then by sender. A second request from the
            // same sender for the same name replaces the first, whose references are dropped.
            RecoveringConnector& slot = waiting[request->GetSenderId()];
            if (slot.request != nullptr) {
                slot.request->Release();
                slot.requester->Release();
            }
            request->AddRef();
            requester->AddRef();
            slot = RecoveringConnector{request, requester, link_handler};
            // Here E_NOT_FOUND means that the request was stored and is waiting, not that it
            // failed; on_recover keeps its link for this code alone. The slot behind link_handler
            // must stay valid while the entry does.
            return E_NOT_FOUND;
        }
    }
    const int32_t code = acceptor->AcceptRecovery(request, requester, link_handler, true);
    acceptor->Release();
    return code;
}

int32_t btkMsgTransportImpl::RemovePendingRecovery(const char* sender_id, const char* name)
{
    if (sender_id == nullptr || name == nullptr)
        return E_INVALID_ARG;
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_window_open)
        return E_SUBSYS_IS_NOT_AVAILABLE;
    const auto names = m_recovering.find(name);
    // A name or sender that is not waiting is no error, so a request that was already collected
    // can be removed without a special case.
    if (names == m_recovering.end())
        return E_OK;
    const auto entry = names->second.find(sender_id);
    if (entry != names->second.end()) {
        entry->second.request->Release();
        entry->second.requester->Release();
        names->second.erase(entry);
    }
    // A name with no requests left is taken out, so the map holds only names somebody waits for.
    if (names->second.empty())
        m_recovering.erase(names);
    return E_OK;
}

// ---- users and shutdown ------------------------------------------------------------------

void btkMsgTransportImpl::UserJoined()
{
    m_users.fetch_add(1);
}

void btkMsgTransportImpl::UserLeft()
{
    // fetch_sub gives the count from before the call, so 1 means that this user brought it to
    // zero. Shutdown makes the same test for the count it gives up, and whichever comes last
    // finishes the shutdown.
    if (m_users.fetch_sub(1) == 1)
        complete_shutdown();
}

void btkMsgTransportImpl::complete_shutdown()
{
    // The handler and its id are copied under the lock and used after it. The extra reference
    // keeps the handler alive for the Notify.
    btkEvHandler* completion = nullptr;
    int64_t event_id = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        completion = m_completion;
        event_id = m_completion_id;
        // Set under the lock that Shutdown waits with, so the wake-up cannot fall between its test
        // of the flag and its going to sleep.
        m_completed = true;
        if (completion != nullptr)
            completion->AddRef();
    }
    m_completed_cv.notify_all();
    if (completion != nullptr) {
        (void)completion->Notify(nullptr, event_id, nullptr, nullptr, 0, this);
        completion->Release();
    }
}

bool btkMsgTransportImpl::ShuttingDown()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_shutting_down;
}

int32_t btkMsgTransportImpl::Shutdown(btkEvHandler* completion, int64_t event_id)
{
    btkEvBusImpl* bus = btkEvContextBus();
    if (bus == nullptr)
        return E_ERROR;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Only the first call gets past this point, so the completion handler is set once and the
        // count is given up at most once.
        if (m_shutting_down)
            return E_FINISHED;
        if (completion != nullptr)
            completion->AddRef();
        m_completion = completion;
        m_completion_id = event_id;
        m_shutting_down = true;
    }
    // The notice reaches the objects that btkMsgOwnHandler::Open subscribed to this topic. It is
    // published after the flag is set and the lock left, because a subscriber may ask ShuttingDown
    // or leave as a user while it is delivered.
    if (!bus->Publish(BTK_MTP_SHUTDOWN_TOPIC, nullptr, nullptr, this, SHUTDOWN_FLAGS))
        return E_NO_MEMORY;
    // The transport's own count is given up only after the notice, so users that leave during it
    // cannot complete the shutdown before this point.
    if (m_users.fetch_sub(1) == 1) {
        // No user is left: the caller hears of the end at once.
        std::lock_guard<std::mutex> hold(m_lock);
        m_completed = true;
        if (completion == nullptr)
            return E_OK;
        return completion->Notify(nullptr, event_id, nullptr, nullptr, 0, this) ? E_OK : E_NO_MEMORY;
    }
    // With a handler the call does not wait: E_OK only says that the shutdown is under way, and
    // the event comes from complete_shutdown when the last user leaves.
    if (completion != nullptr)
        return E_OK;
    std::unique_lock<std::mutex> hold(m_lock);
    // The test of m_completed covers both a shutdown that was done before the wait began and
    // wake-ups without cause. The limit is in milliseconds, and running into it gives E_TIMEDOUT.
    const bool done = m_completed_cv.wait_for(hold, std::chrono::milliseconds(m_shutdown_wait),
                                              [this] { return m_completed; });
    return done ? E_OK : E_TIMEDOUT;
}

// ---- own handlers ------------------------------------------------------------------------

bool btkMsgOwnHandler::Open(btkEvObject* object, int32_t kind)
{
    // A second Open does nothing, so the object is neither subscribed nor counted twice.
    if (handler != nullptr)
        return true;
    auto* made = new (std::nothrow) btkEvProxyHandler(object, kind, nullptr);
    if (made == nullptr)
        return false;
    // A handler of kind 0 is left unstarted, since it has no dispatcher yet; for recovery objects
    // open_recovery_handler binds and arms it. Other kinds are started and armed here, and a
    // failure leaves nothing behind.
    if (kind != 0 && (!made->OnStart() || !btkEv::Arm(made, nullptr, false))) {
        made->Release();
        return false;
    }
    handler = made;
    auto* transport = dynamic_cast<btkMsgTransportImpl*>(btk_msg_transport());
    shutdown = btk_comm_subscribe_close(object, BTK_MTP_SHUTDOWN_TOPIC, transport);
    // The user flag records that this handler was counted, so Release gives back just what was
    // taken, also when there was no transport at this point.
    if (transport != nullptr && !user) {
        transport->UserJoined();
        user = true;
    }
    return true;
}

void btkMsgOwnHandler::Release()
{
    auto* transport = dynamic_cast<btkMsgTransportImpl*>(btk_msg_transport());
    // The subscription ends first, so that no shutdown notice is asked for while the handler is
    // being taken down.
    btk_comm_unsubscribe_close(&shutdown, BTK_MTP_SHUTDOWN_TOPIC, transport);
    if (handler != nullptr) {
        btkEvProxyHandler* gone = handler;
        // The field is cleared before the handler is stopped, so a call that comes back here
        // during the stop finds none and does not release it again.
        handler = nullptr;
        btkEv::Stop(gone, false);
        gone->Release();
    }
    // Leaving comes last because it may complete the whole shutdown and notify its handler; by
    // then this object must hold nothing more.
    if (user) {
        user = false;
        if (transport != nullptr)
            transport->UserLeft();
    }
}

void btkMsgOwnHandler::Stop()
{
    // Stopping keeps the handler, its reference and the subscription, so Arm can set it going
    // again; only Release gives them up.
    if (handler != nullptr)
        btkEv::Stop(handler, false);
}

void btkMsgOwnHandler::Arm()
{
    if (handler != nullptr)
        (void)btkEv::Arm(handler, nullptr, false);
}

// ---- process-wide ------------------------------------------------------------------------

btkMsgTransportImpl* btk_msg_transport_impl()
{
    // Null both when no transport is published and when the published one is of another class, so
    // callers have to test the result.
    return dynamic_cast<btkMsgTransportImpl*>(btk_msg_transport());
}

void btk_msg_release_envelope(void* data, void*, btkNtfRecord*)
{
    // Passed to Notify as the release function, so that the reference travelling with a notice is
    // dropped when the notice is done with; a notice without data is allowed.
    if (data != nullptr)
        static_cast<btkMsgEnvelopeImpl*>(data)->Release();
}

btkMsgTransportImpl* btk_msg_transport_init()
{
    // The language runs this initialiser once even when several threads come first together, and
    // the others wait until the transport is published. It is not deleted at exit, so late users
    // still find it.
    static btkMsgTransportImpl* transport = [] {
        auto* made = new btkMsgTransportImpl();
        btk_msg_transport_publish(made);
        return made;
    }();
    return transport;
}

int64_t btk_mtp_jumbo_size()
{
    // The setting is read on the first call and kept, so a later change has no effect in this
    // process. A negative value becomes 0: -1 gives 0, while 4096 stays 4096.
    static const int64_t size = [] {
        const int32_t value = btk_read_jumbo_msg_size();
        return int64_t(value > 0 ? value : 0);
    }();
    return size;
}
