/*
 * Exercises shared callback holders, bare callback references, member callbacks, a lazily built
 * singleton and the startup and shutdown lists. Copied holders point at one counted reference, so
 * a callback set through one of them is what the others call. Test callbacks report through
 * pointers to variables of the test, which lets a deletion be observed after the object is gone.
 * The singleton and the registry are shared by the whole process, so the registry test drains both
 * lists before it registers its own entries.
 */
#include "engine/base/Callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/InitializerRegistry.h"
#include "engine/base/Singleton.h"

namespace Template = TovoGameSDK4th::Base::Template;
namespace AppFrame = TovoGameSDK4th::Base::AppFrame;
using Holder = Template::function_callback_obj<void>;

namespace {

struct Tracked : Template::function_callback_v {
    explicit Tracked(int* deaths, int* calls) : m_Deaths(deaths), m_Calls(calls) {}
    ~Tracked() override { ++*m_Deaths; }
    void Invoke() override { ++*m_Calls; }
    int* m_Deaths;
    int* m_Calls;
};

TEST(Callback, HoldersShareOneReference) {
    int deaths = 0, calls = 0;
    {
        Holder a(new Tracked(&deaths, &calls));
        EXPECT_EQ(a.GetRefCount(), 1);
        {
            Holder b(a);
            Holder c;
            c = b;
            // Holder c began with no link to a, and the assignment made it the third owner beside
            // a and b.
            EXPECT_EQ(a.GetRefCount(), 3);
            c.Invoke();
            Holder& self = c;
            c = self;  // self-assignment keeps the count
            EXPECT_EQ(a.GetRefCount(), 3);
        }
        EXPECT_EQ(a.GetRefCount(), 1);
        EXPECT_EQ(deaths, 0);
        a.Invoke();
    }
    EXPECT_EQ(deaths, 1);
    // One call came through c and one through a, both reaching the same object.
    EXPECT_EQ(calls, 2);
}

TEST(Callback, SettingACallbackDeletesThePreviousOne) {
    int deaths = 0, calls = 0;
    Holder a(new Tracked(&deaths, &calls));
    Holder b(a);
    b.SetCallback(new Tracked(&deaths, &calls));
    EXPECT_EQ(deaths, 1);
    a.Invoke();  // shared: sees the new one
    EXPECT_EQ(calls, 1);
    // Clearing through a deletes the second callback and leaves b empty too, since the two holders
    // share the reference.
    a.SetCallback(nullptr);
    EXPECT_EQ(deaths, 2);
    EXPECT_FALSE(b.HasCallback());
    // Invoking an empty holder must simply return; getting past this line is the check.
    b.Invoke();
}

TEST(Callback, NewAndReleaseRef) {
    Holder::ref_object* ref = Template::NewCallbackRef();
    EXPECT_EQ(ref->count, 1);
    EXPECT_EQ(ref->callback, nullptr);
    // Stands in for a second owner, so the first release only drops the count from 2 to 1 and ref
    // can still be read. The second release frees it, and ref must not be touched after that.
    ++ref->count;
    Template::ReleaseCallbackRef(ref);
    EXPECT_EQ(ref->count, 1);
    Template::ReleaseCallbackRef(ref);  // deleted (ASan would catch a leak)
    Template::ReleaseCallbackRef(nullptr);
}

struct Target {
    int hits = 0;
    void Hit() { ++hits; }
};

TEST(Callback, MemberCallbackRebinds) {
    Target first, second;
    Template::function_callback* cb = Template::MakeCallback(&first, &Target::Hit);
    cb->Invoke();
    // Swaps the object but keeps the member function: one hit stays with first, the next two go to
    // second.
    cb->inner_bind(&second);
    cb->Invoke();
    cb->Invoke();
    delete cb;
    EXPECT_EQ(first.hits, 1);
    EXPECT_EQ(second.hits, 2);
}

struct Built {
    Built() { ++constructions; }
    static inline std::atomic<int> constructions{0};
};

TEST(Singleton, BuiltOnceAcrossThreads) {
    std::vector<std::thread> threads;
    std::atomic<Built*> seen[8] = {};
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes i while threads start; each
        // thread writes only its own slot.
        threads.emplace_back([&, i] { seen[i] = TovoGameSDK4th::Base::Thread::LazySingleton<Built>::GetInstance(); });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(Built::constructions.load(), 1);
    for (auto& p : seen) EXPECT_EQ(p.load(), seen[0].load());
    EXPECT_EQ(TovoGameSDK4th::Base::Thread::LazySingleton<Built>::Peek(), seen[0].load());
}

TEST(InitializerRegistry, RunsInOrderThenEmpties) {
    AppFrame::RunStartupCallbacks();  // whatever earlier users registered
    AppFrame::RunShutdownCallbacks();
    std::vector<int> order;
    struct Push : Template::function_callback_v {
        Push(std::vector<int>* o, int v) : out(o), value(v) {}
        void Invoke() override { out->push_back(value); }
        std::vector<int>* out;
        int value;
    };
    AppFrame::AddStartupCallback(new Push(&order, 1));
    // A null callback is not stored, which is why the count below is 2 and not 3.
    AppFrame::AddStartupCallback(nullptr);
    // Registered between two startup entries to show that the lists are separate: 9 appears only
    // after the shutdown run.
    AppFrame::AddShutdownCallback(new Push(&order, 9));
    AppFrame::AddStartupCallback(new Push(&order, 2));
    EXPECT_EQ(AppFrame::GetInitializerRegistry()->GetStartupCount(), 2u);
    AppFrame::RunStartupCallbacks();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    AppFrame::RunStartupCallbacks();  // a second run finds the list empty
    EXPECT_EQ(order.size(), 2u);
    AppFrame::RunShutdownCallbacks();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 9}));
}

}  // namespace
