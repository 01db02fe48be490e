#include "engine/core/store_log.h"

#include "platform/text/reply_quote.h"
#include "shared/gencatid.h"

namespace sorvex::engine {

int64_t GuardaLog(EngineContext& ctx, const std::string& Log, int ProcesoID, int TiendaID, const std::string& Tipo) {
    try {
        db::Transaction& tr = *ctx.trTrans;
        if (!tr.isActive()) tr.start();
        const int64_t id = GenCatId(tr);
        db::Query q(tr,
                    "INSERT INTO ZELTAR_LOG_EVENTOS (LOG_EVENTO_ID, FECHA_HORA_CREACION, LOG, TIENDA_ID, PROCESO_ID, TIPO) "
                    "VALUES (:LOG_EVENTO_ID, :FECHA_HORA_CREACION, :LOG, :TIENDA_ID, :PROCESO_ID, :TIPO); ");
        q.setParam("LOG_EVENTO_ID", static_cast<long long>(id));
        q.setParam("FECHA_HORA_CREACION", ctx.horaEstacion());
        q.setParam("LOG", text::acotaLineas(Log));
        q.setParam("TIENDA_ID", TiendaID);
        q.setParam("PROCESO_ID", ProcesoID);
        q.setParam("TIPO", Tipo);
        q.execute();
        return id;
    } catch (const std::exception&) {
        // The store log is a record, not part of the store's work: a failed insert must not end the run.
        return 0;
    }
}

void CompletaLog(EngineContext& ctx, int64_t id, const std::string& Log) {
    try {
        db::Transaction& tr = *ctx.trTrans;
        if (!tr.isActive()) tr.start();
        db::Query q(tr, "UPDATE ZELTAR_LOG_EVENTOS SET LOG = :LOG WHERE LOG_EVENTO_ID = :LOG_EVENTO_ID");
        q.setParam("LOG", text::acotaLineas(Log));
        q.setParam("LOG_EVENTO_ID", static_cast<long long>(id));
        q.execute();
    } catch (const std::exception&) {
        // As for GuardaLog: the record must not end the run.
    }
}

}  // namespace sorvex::engine
