// Feeds arbitrary bytes to the keyed unarchiver and the property-list reader. Whatever they
// accept must survive a round trip through our own writer.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/GroceryListClass.h"
#include "model/ItemClass.h"
#include "model/UserClass.h"
#include "platform/foundation/NSKeyedArchiver.h"
#include "platform/foundation/NSValues.h"
#include "platform/foundation/PropertyList.h"

namespace {

// A generic record with two object keys, so that nesting, sharing and arrays of any records
// are reached as well as the model's own shapes.
class FuzzNode : public NSObject {
  public:
    id first, second;
    void encodeWithCoder(NSCoder& coder) {
        coder.encodeObjectForKey(first, "first");
        coder.encodeObjectForKey(second, "second");
    }
    static id initWithCoder(NSCoder& coder) {
        auto node = std::make_shared<FuzzNode>();
        node->first = coder.decodeObjectForKey("first");
        node->second = coder.decodeObjectForKey("second");
        return node;
    }
};

[[maybe_unused]] const ObjCClass& fuzzNode =
    ClassTable<FuzzNode>("Fuzz.Node", "NSObject")
        .method("encodeWithCoder:", &FuzzNode::encodeWithCoder)
        .classMethod("initWithCoder:", [](NSCoder& c) -> id { return FuzzNode::initWithCoder(c); })
        .done();

// Referenced so that the linker keeps the model classes and their registrations.
[[maybe_unused]] const void* keepModel[] = {
    reinterpret_cast<const void*>(&GroceryListClass::initWithCoder),
    reinterpret_cast<const void*>(&ItemClass::initWithCoder),
    reinterpret_cast<const void*>(&UserClass::initWithCoder),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    if (auto value = plist::read(bytes)) {
        const std::vector<std::uint8_t> written = plist::writeBinary(*value);
        if (!plist::read(written)) std::abort();  // our own output must read back
    }

    if (id root = NSKeyedUnarchiver::unarchiveObjectWithData(bytes)) {
        auto again = NSKeyedArchiver::archivedDataWithRootObject(root);
        if (!again) std::abort();  // whatever was decoded can be archived again
        if (!NSKeyedUnarchiver::unarchiveObjectWithData(*again)) std::abort();
    }
    return 0;
}
