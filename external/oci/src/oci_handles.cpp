// Environment, handles, descriptors, attributes, parameters, error records.
#include "external/oci/src/oci_call.h"

#include <algorithm>
#include <cstring>

using namespace oci;

namespace {

constexpr size_t kMaxUserName = 1024;

bool allocatableHandle(ub4 type) {
  return type == OCI_HTYPE_ERROR || type == OCI_HTYPE_SVCCTX || type == OCI_HTYPE_STMT || type == OCI_HTYPE_SERVER ||
         type == OCI_HTYPE_SESSION;
}

bool freeableHandle(ub4 type) {
  return type == OCI_HTYPE_ENV || allocatableHandle(type) || type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE;
}

template <class T>
void put(void* attributep, ub4* sizep, T value) {
  std::memcpy(attributep, &value, sizeof value);
  if (sizep) *sizep = sizeof value;
}

sword setAttribute(Scope& scope, Obj* target, void* attributep, ub4 size, ub4 attrtype, Diagnostics& diag) {
  if (target->kind == OCI_HTYPE_SVCCTX) {
    SvcCtx* svc = static_cast<SvcCtx*>(target);
    if (attrtype == OCI_ATTR_SERVER) {
      Server* server = scope.member<Server>(attributep);
      if (attributep && !server) {
        diag.badArgument(3);
        return OCI_ERROR;
      }
      svc->server = server;
      return OCI_SUCCESS;
    }
    if (attrtype == OCI_ATTR_SESSION) {
      Session* session = scope.member<Session>(attributep);
      if (attributep && !session) {
        diag.badArgument(3);
        return OCI_ERROR;
      }
      svc->session = session;
      return OCI_SUCCESS;
    }
  } else if (target->kind == OCI_HTYPE_SESSION && (attrtype == OCI_ATTR_USERNAME || attrtype == OCI_ATTR_PASSWORD)) {
    Session* session = static_cast<Session*>(target);
    if (size > 0 && !attributep) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    if (size > kMaxUserName) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    if (attrtype == OCI_ATTR_USERNAME) {
      session->user.assign(static_cast<const char*>(attributep), size);
      session->hasUser = true;
    } else {
      // Only the salted hash is kept.
      session->passwordHash = login::hashPassword(attributep ? attributep : "", size);
      session->hasPassword = true;
    }
    return OCI_SUCCESS;
  }
  diag.raise(ora::kIllegalAttribute);
  return OCI_ERROR;
}

sword getAttribute(Obj* target, void* attributep, ub4* sizep, ub4 attrtype, Diagnostics& diag) {
  if (!attributep) {
    diag.badArgument(3);
    return OCI_ERROR;
  }
  switch (target->kind) {
    case OCI_HTYPE_STMT:
      if (attrtype == OCI_ATTR_PARAM_COUNT) {
        Stmt* stmt = static_cast<Stmt*>(target);
        if (!stmt->executed) {
          diag.raise(ora::kNotExecuted);
          return OCI_ERROR;
        }
        put<ub4>(attributep, sizep, stmt->isQuery ? ub4(stmt->columns.size()) : 0u);
        return OCI_SUCCESS;
      }
      break;
    case OCI_DTYPE_PARAM: {
      Param* param = static_cast<Param*>(target);
      const ColumnDesc& d = param->desc;
      switch (attrtype) {
        case OCI_ATTR_DATA_TYPE:
          put<ub2>(attributep, sizep, d.type);
          return OCI_SUCCESS;
        case OCI_ATTR_DATA_SIZE:
          put<ub2>(attributep, sizep, d.size);
          return OCI_SUCCESS;
        case OCI_ATTR_PRECISION:
          put<sb2>(attributep, sizep, d.precision);
          return OCI_SUCCESS;
        case OCI_ATTR_SCALE:
          put<sb1>(attributep, sizep, d.scale);
          return OCI_SUCCESS;
        case OCI_ATTR_IS_NULL:
          put<ub1>(attributep, sizep, d.nullable);
          return OCI_SUCCESS;
        case OCI_ATTR_NAME: {
          OraText* name = reinterpret_cast<OraText*>(const_cast<char*>(d.name.c_str()));
          std::memcpy(attributep, &name, sizeof name);
          if (sizep) *sizep = static_cast<ub4>(d.name.size());
          return OCI_SUCCESS;
        }
        default:
          break;
      }
      break;
    }
    case OCI_HTYPE_SVCCTX: {
      SvcCtx* svc = static_cast<SvcCtx*>(target);
      if (attrtype == OCI_ATTR_SERVER) {
        put<void*>(attributep, sizep, svc->server);
        return OCI_SUCCESS;
      }
      if (attrtype == OCI_ATTR_SESSION) {
        put<void*>(attributep, sizep, svc->session);
        return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_SESSION:
      if (attrtype == OCI_ATTR_USERNAME) {
        Session* session = static_cast<Session*>(target);
        OraText* user = reinterpret_cast<OraText*>(const_cast<char*>(session->user.c_str()));
        std::memcpy(attributep, &user, sizeof user);
        if (sizep) *sizep = static_cast<ub4>(session->user.size());
        return OCI_SUCCESS;
      }
      break;  // the password is never readable
    default:
      break;
  }
  diag.raise(ora::kIllegalAttribute);
  return OCI_ERROR;
}

}  // namespace

OCI_EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* ctxp, void* (*malocfp)(void* ctxp, size_t size),
                                 void* (*ralocfp)(void* ctxp, void* memptr, size_t newsize),
                                 void (*mfreefp)(void* ctxp, void* memptr), size_t xtramem_sz, void** usrmempp,
                                 ub2 charset, ub2 ncharset) {
  // Memory callbacks and character sets are accepted and not used: texts
  // pass through as bytes.
  (void)ctxp;
  (void)malocfp;
  (void)ralocfp;
  (void)mfreefp;
  (void)usrmempp;
  (void)charset;
  (void)ncharset;
  if (!envhpp) return OCI_INVALID_HANDLE;
  *envhpp = nullptr;
  if (faults::trip("OCIEnvNlsCreate")) return OCI_ERROR;
  if ((mode != OCI_DEFAULT && mode != OCI_THREADED) || xtramem_sz != 0) return OCI_ERROR;
  try {
    std::unique_ptr<Env> env(new Env());
    registry::add(env.get());
    *envhpp = reinterpret_cast<OCIEnv*>(env.release());
    return OCI_SUCCESS;
  } catch (...) {
    return OCI_ERROR;
  }
}

OCI_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz, void** usrmempp) {
  (void)usrmempp;
  if (hndlpp) *hndlpp = nullptr;
  return callWithEnv("OCIHandleAlloc", parenth, OCI_HTYPE_ENV, [&](Scope& scope, Diagnostics& diag) {
    if (!hndlpp) {
      diag.badArgument(2);
      return OCI_ERROR;
    }
    if (!allocatableHandle(type)) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    if (xtramem_sz != 0) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    Env* env = scope.env();
    Obj* o = nullptr;
    switch (type) {
      case OCI_HTYPE_ERROR:
        o = create<Error>(env);
        break;
      case OCI_HTYPE_SVCCTX:
        o = create<SvcCtx>(env);
        break;
      case OCI_HTYPE_STMT:
        o = create<Stmt>(env);
        break;
      case OCI_HTYPE_SERVER:
        o = create<Server>(env);
        break;
      default:
        o = create<Session>(env);
        break;
    }
    *hndlpp = o;
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIHandleFree(void* hndlp, ub4 type) {
  if (!freeableHandle(type)) return OCI_INVALID_HANDLE;
  return callWithEnv("OCIHandleFree", hndlp, type, [&](Scope& scope, Diagnostics&) {
    if (type == OCI_HTYPE_ENV)
      destroyEnv(scope.env());
    else
      destroy(scope.object());
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t xtramem_sz, void** usrmempp) {
  (void)usrmempp;
  if (descpp) *descpp = nullptr;
  return callWithEnv("OCIDescriptorAlloc", parenth, OCI_HTYPE_ENV, [&](Scope& scope, Diagnostics& diag) {
    if (!descpp) {
      diag.badArgument(2);
      return OCI_ERROR;
    }
    if (type != OCI_DTYPE_LOB) {
      diag.badArgument(3);
      return OCI_ERROR;
    }
    if (xtramem_sz != 0) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    *descpp = create<LobLocator>(scope.env());
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIDescriptorFree(void* descp, ub4 type) {
  if (type != OCI_DTYPE_LOB && type != OCI_DTYPE_PARAM) return OCI_INVALID_HANDLE;
  return callWithEnv("OCIDescriptorFree", descp, type, [&](Scope& scope, Diagnostics&) {
    destroy(scope.object());
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                            OCIError* errhp) {
  return callWithError("OCIAttrSet", trgthndlp, trghndltyp, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    return setAttribute(scope, scope.object(), attributep, size, attrtype, diag);
  });
}

OCI_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                            OCIError* errhp) {
  return callWithError("OCIAttrGet", trgthndlp, trghndltyp, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    return getAttribute(scope.object(), attributep, sizep, attrtype, diag);
  });
}

OCI_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
  if (parmdpp) *parmdpp = nullptr;
  return callWithError("OCIParamGet", hndlp, htype, 1, errhp, [&](Scope& scope, Diagnostics& diag) {
    if (htype != OCI_HTYPE_STMT) {
      diag.badArgument(2);
      return OCI_ERROR;
    }
    if (!parmdpp) {
      diag.badArgument(4);
      return OCI_ERROR;
    }
    Stmt* stmt = static_cast<Stmt*>(scope.object());
    if (!stmt->executed) {
      diag.raise(ora::kNotExecuted);
      return OCI_ERROR;
    }
    if (!stmt->isQuery || pos < 1 || pos > stmt->columns.size()) {
      diag.raise(ora::kNoDescriptor);
      return OCI_ERROR;
    }
    Param*& param = stmt->params[pos];
    if (!param) {
      // A parameter is kept only with its whole description.
      Param* created = nullptr;
      try {
        created = create<Param>(scope.env(), stmt);
        created->desc = stmt->columns[pos - 1];
      } catch (...) {
        if (created) destroy(created);
        stmt->params.erase(pos);
        throw;
      }
      param = created;
    }
    *parmdpp = param;
    return OCI_SUCCESS;
  });
}

OCI_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp, ub4 bufsiz,
                             ub4 type) {
  (void)sqlstate;
  if (type != OCI_HTYPE_ERROR && type != OCI_HTYPE_ENV) return OCI_INVALID_HANDLE;
  const bool fail = faults::trip("OCIErrorGet");
  Scope scope;
  if (!scope.enter(hndlp, type)) return OCI_INVALID_HANDLE;
  if (fail || !bufp || bufsiz == 0) return OCI_ERROR;
  const Diagnostics& diag = type == OCI_HTYPE_ENV ? scope.env()->diag : static_cast<Error*>(scope.object())->diag;
  sb4 code = 0;
  const char* text = nullptr;
  size_t size = 0;
  if (!diag.record(recordno, code, text, size)) return OCI_NO_DATA;
  size_t n = std::min<size_t>(size, bufsiz - 1);
  std::memcpy(bufp, text, n);
  bufp[n] = 0;
  if (errcodep) *errcodep = code;
  return OCI_SUCCESS;
}
