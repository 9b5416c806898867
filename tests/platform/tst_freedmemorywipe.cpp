// Wiping freed memory: while a scope is open, in any thread, a block that goes
// back to the allocator (freed, or left behind by a realloc that moves it)
// holds none of its bytes; without a scope it keeps them, as glibc leaves it.
//
// A freed block is never read through the old pointer. glibc hands the block
// freed last straight back to the next request of the same size from the same
// thread (its per-thread cache, and the fast bins without it), so the test
// frees or moves a block, asks for one of its size and reads that, after
// checking by address that it is the same block. The allocator keeps its own
// links in the first 16 bytes of a free block; the bytes after them are the
// block's old contents unless they were wiped.

#include "platform/FreedMemoryWipe.h"

#include <QtTest>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr std::size_t blockSize = 64;
constexpr std::size_t linkBytes = 16;
constexpr unsigned char pattern = 0xA5;

// Keeps the compiler from reasoning about the block's bytes across this point
// (a store before free is otherwise dead, a load after malloc undefined).
void opaque(void* block)
{
    asm volatile("" : : "r"(block) : "memory");
}

void* patternedBlock()
{
    void* block = std::malloc(blockSize);
    std::memset(block, pattern, blockSize);
    opaque(block);
    return block;
}

// How many of the bytes after the allocator's links still hold the pattern.
int patternBytesIn(const void* block)
{
    const auto* bytes = static_cast<const volatile unsigned char*>(block);
    int count = 0;
    for (std::size_t i = linkBytes; i < blockSize; ++i)
        count += bytes[i] == pattern ? 1 : 0;
    return count;
}

enum class Release { free, reallocLarger, reallocArrayLarger, reallocToZero };

struct Reuse
{
    bool sameBlock = false; // the next block of the size is the released one
    int leftOver = 0;       // pattern bytes it still holds
    bool kept = true;       // a moved block's contents reached the new block
};

// Releases a patterned block the given way, then takes the next block of its
// size and reads what the released one left there.
Reuse releaseAndReuse(Release how)
{
    void* block = patternedBlock();
    const std::uintptr_t released = reinterpret_cast<std::uintptr_t>(block);
    void* moved = nullptr;
    switch (how) {
    case Release::free:
        std::free(block);
        break;
    case Release::reallocLarger:
        moved = std::realloc(block, 64 * blockSize);
        break;
    case Release::reallocArrayLarger:
        moved = ::reallocarray(block, 64, blockSize);
        break;
    case Release::reallocToZero:
        moved = std::realloc(block, 0);
        break;
    }
    Reuse reuse;
    void* next = std::malloc(blockSize);
    opaque(next);
    reuse.sameBlock = reinterpret_cast<std::uintptr_t>(next) == released && moved != next;
    if (reuse.sameBlock)
        reuse.leftOver = patternBytesIn(next);
    if (moved) {
        const auto* bytes = static_cast<const unsigned char*>(moved);
        for (std::size_t i = 0; i < blockSize; ++i)
            reuse.kept = reuse.kept && bytes[i] == pattern;
    }
    std::free(next);
    std::free(moved);
    return reuse;
}

} // namespace

Q_DECLARE_METATYPE(Release)

class FreedMemoryWipeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scopesCount()
    {
        QVERIFY(!FreedMemoryWipe::isActive());
        {
            FreedMemoryWipe outer;
            QCOMPARE(FreedMemoryWipe::isActive(), FreedMemoryWipe::isAvailable());
            {
                FreedMemoryWipe inner;
                QCOMPARE(FreedMemoryWipe::isActive(), FreedMemoryWipe::isAvailable());
            }
            QCOMPARE(FreedMemoryWipe::isActive(), FreedMemoryWipe::isAvailable());
        }
        QVERIFY(!FreedMemoryWipe::isActive());
    }

    void releasedBlockHoldsNothing_data()
    {
        QTest::addColumn<Release>("how");
        QTest::addColumn<bool>("moves");
        QTest::newRow("free") << Release::free << false;
        QTest::newRow("realloc to a larger size") << Release::reallocLarger << true;
        QTest::newRow("reallocarray to a larger size") << Release::reallocArrayLarger << true;
        QTest::newRow("realloc to no bytes") << Release::reallocToZero << false;
    }

    void releasedBlockHoldsNothing()
    {
        if (!FreedMemoryWipe::isAvailable())
            QSKIP("The sanitizers' allocator stands in front: nothing is wiped in this build.");
        QFETCH(Release, how);
        QFETCH(bool, moves);

        // Without a scope the released block keeps its bytes: the reading
        // below sees them when they are there.
        const Reuse unwiped = releaseAndReuse(Release::free);
        QVERIFY2(unwiped.sameBlock, "the allocator did not hand the freed block back");
        QCOMPARE(unwiped.leftOver, int(blockSize - linkBytes));

        Reuse wiped;
        {
            FreedMemoryWipe scope;
            wiped = releaseAndReuse(how);
        }
        QVERIFY2(wiped.sameBlock, "the released block was not the next one handed out (or it was never released)");
        QCOMPARE(wiped.leftOver, 0);
        if (moves)
            QVERIFY(wiped.kept);
    }

    // Qt's network thread frees what a scope of the service's thread covers.
    void scopeCoversEveryThread()
    {
        if (!FreedMemoryWipe::isAvailable())
            QSKIP("The sanitizers' allocator stands in front: nothing is wiped in this build.");
        FreedMemoryWipe scope;
        Reuse wiped;
        std::thread other([&wiped] { wiped = releaseAndReuse(Release::free); });
        other.join();
        QVERIFY2(wiped.sameBlock, "the allocator did not hand the freed block back");
        QCOMPARE(wiped.leftOver, 0);
    }

    // Under a scope, realloc keeps what it is given and what glibc promises.
    void reallocUnderScopeKeepsItsContract()
    {
        FreedMemoryWipe scope;
        auto* fresh = static_cast<char*>(std::realloc(nullptr, 10));
        QVERIFY(fresh);
        std::memcpy(fresh, "0123456789", 10);
        auto* shrunk = static_cast<char*>(std::realloc(fresh, 4));
        QVERIFY(shrunk);
        QCOMPARE(QByteArrayView(shrunk, 4), QByteArrayView("0123"));
        auto* grown = static_cast<char*>(std::realloc(shrunk, 100000));
        QVERIFY(grown);
        QCOMPARE(QByteArrayView(grown, 4), QByteArrayView("0123"));
        QCOMPARE(std::realloc(grown, 0), nullptr);
        if (!FreedMemoryWipe::isAvailable())
            return; // the sanitizers end the program on a size this large
        // A size no allocator can give fails and leaves the block as it was.
        auto* kept = static_cast<char*>(std::malloc(8));
        std::memcpy(kept, "kept", 5);
        errno = 0;
        if (void* tooLarge = std::realloc(kept, std::size_t(-1) / 2)) {
            std::free(tooLarge);
            QFAIL("realloc gave a block larger than the address space");
        }
        QCOMPARE(errno, ENOMEM);
        QCOMPARE(QByteArrayView(kept), QByteArrayView("kept"));
        std::free(kept);
    }
};

QTEST_GUILESS_MAIN(FreedMemoryWipeTest)
#include "tst_freedmemorywipe.moc"
