// Windows: adapters from GetAdaptersAddresses. An adapter's name is its GUID text
// ("{…}"), which is also its class id under the network adapters' registry keys; physical
// means an Ethernet or wireless hardware interface. There is no sysfs: the folder argument
// is not used.
#include "platform/win32/AdapterList.h"

#include "platform/NetAdapters.h"

namespace zent::platform {

std::error_code ListNetAdapters(bool physicalOnly, std::vector<NetAdapter>& out,
                                const std::string& /*sysClassNet*/) {
  out.clear();
  std::vector<unsigned char> buffer;
  const IP_ADAPTER_ADDRESSES* first = nullptr;
  if (auto ec = win32::ReadAdapters(buffer, first)) return ec;
  for (const auto* a = first; a; a = a->Next) {
    if (!a->AdapterName || !*a->AdapterName) continue;
    NetAdapter adapter;
    adapter.name = a->AdapterName;
    adapter.physical = win32::IsPhysical(*a);
    adapter.linkUp = a->OperStatus == IfOperStatusUp;
    if (physicalOnly && !adapter.physical) continue;
    adapter.mac.assign(a->PhysicalAddress, a->PhysicalAddress + a->PhysicalAddressLength);
    out.push_back(std::move(adapter));
  }
  return {};
}

bool NeighbourAnswered(uint32_t address) {
  // SendARP asks the link layer (from its cache or on the wire) for the address's hardware
  // address; it fails for a host that does not answer.
  ULONG mac[2] = {};
  ULONG length = 6;
  return ::SendARP(address, 0, mac, &length) == NO_ERROR && length > 0;
}

}  // namespace zent::platform
