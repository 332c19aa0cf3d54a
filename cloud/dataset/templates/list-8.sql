 select NULL as FCHECK, * from V_ORDERBILL where 1=1  and IfNull(FCLOSED,0)=0 and (FQty-IfNull(FOutQty,0))>0  and FBillStatus='已审核' order by FINTERID DESC,FENTRYID ASC 
