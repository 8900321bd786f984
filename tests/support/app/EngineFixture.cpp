/*
 * Has the application build its block engine with the fixture's factory and take it down again,
 * m_built keeping the two calls paired.
 */
#include "tests/support/app/EngineFixture.h"

#include "app/TessaroApp.h"
#include "control/FxBlock.h"
#include "control/FxBlockRegistry.h"
#include "control/FxNet.h"

void CEngineFixture::SetUp()
{
    TessaroTest::SetUp();
    if (!HasFatalFailure())
        BuildEngine();
}

void CEngineFixture::TearDown()
{
    TearDownEngine();
    TessaroTest::TearDown();
}

CFxBlockFactory* CEngineFixture::CreateFactory()
{
    return new CFxBlockFactory();
}

void CEngineFixture::BuildEngine()
{
    if (m_built)
        return;
    // Set before the creation, so that a tear-down still runs if the creation stops half-way.
    m_built = true;
    App().SetFactoryCreator([this] { return CreateFactory(); });
    App().SetTeardownObserver(this);
    App().CreateFxNet();
}

void CEngineFixture::TearDownEngine()
{
    if (!m_built)
        return;
    m_built = false;
    App().DestroyFxNet();
    // Only now, since DestroyFxNet reports the block and factory deletions to the observer.
    App().SetTeardownObserver(nullptr);
    App().SetFactoryCreator({});
}

CFxNet* CEngineFixture::Net() const
{
    return m_built ? App().GetFxNet() : nullptr;
}

CFxBlockRegistry* CEngineFixture::Registry() const
{
    return App().GetFxRegistry();
}

CFxBlockFactory* CEngineFixture::Factory() const
{
    return App().GetFxFactory();
}

CFxBlock* CEngineFixture::Block(DWORD kind) const
{
    return App().GetBlock(kind);
}
